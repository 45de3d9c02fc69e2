// DataSet: calculated fields, filters, locate, lookup and finding records.
#include "platform/data/DataSet.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/TextConversions.h"

namespace sorvel {
namespace {

// Enters a temporary state on one buffer and leaves it, also by an exception.
class TempStateScope {
 public:
  // Holds references to the dataset's own members, so the scope must not outlive the dataset.
  // Nested scopes restore in reverse order, each giving back what it found.
  TempStateScope(TDataSetState& state, uint8_t*& calc_buffer, TDataSetState temp, uint8_t* buffer,
                 int& disable_count)
      : state_(state),
        calc_buffer_(calc_buffer),
        disable_count_(disable_count),
        saved_state_(state),
        saved_buffer_(calc_buffer) {
    state_ = temp;
    calc_buffer_ = buffer;
    ++disable_count_;
  }
  ~TempStateScope() {
    state_ = saved_state_;
    calc_buffer_ = saved_buffer_;
    --disable_count_;
  }
  // A copy would restore the state and lower the disable count a second time.
  TempStateScope(const TempStateScope&) = delete;
  TempStateScope& operator=(const TempStateScope&) = delete;

 private:
  TDataSetState& state_;
  uint8_t*& calc_buffer_;
  int& disable_count_;
  TDataSetState saved_state_;
  uint8_t* saved_buffer_;
};

bool TextMatches(const std::string& field_text, const std::string& key, TLocateOptions options) {
  const bool partial = options & loPartialKey;
  // A partial key may be shorter than the text, a full key must have its exact length. The key
  // "Sm" matches "Smith" with loPartialKey (5 is not below 2, and the first two characters agree)
  // and fails without it (5 is not 2). An empty partial key matches any text.
  if (partial ? field_text.size() < key.size() : field_text.size() != key.size()) return false;
  const std::string part = field_text.substr(0, key.size());
  return (options & loCaseInsensitive) ? SameText(part, key) : part == key;
}

}  // namespace

void TDataSet::GetCalcFields(uint8_t* buffer) {
  if (calc_fields_size_ == 0 && !OnCalcFields) return;
  TempStateScope scope(state_, calc_buffer_, dsCalcFields, buffer, disable_count_);
  // Cleared inside the scope and before any calculation, so that results from a record held
  // earlier in this buffer do not remain.
  ClearCalcFields(buffer);
  // A lookup that comes back to this dataset (itself, or through another one) would fetch and
  // calculate without end; the inner records are calculated without their lookup fields.
  if (looking_up_) {
    DoOnCalcFields();
    return;
  }
  looking_up_ = true;
  // Resets the flag on an exception too; otherwise later records would be calculated without their
  // lookup fields.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{looking_up_};
  for (const auto& field : fields_) {
    if (field->FieldKind() != fkLookup || !field->LookupDataSet ||
        !field->LookupDataSet->Active()) {
      continue;
    }
    std::vector<Variant> keys;
    // The key fields are read in the dsCalcFields state, so they should belong to the buffer being
    // calculated, not to the active row.
    for (TField* key : GetFieldList(field->KeyFields)) keys.push_back(key->Value());
    const std::vector<Variant> found =
        field->LookupDataSet->Lookup(field->LookupKeyFields, keys, field->LookupResultField);
    // Lookup returns one value per result field, null when no record matches, so a failed search
    // stores a null. Just the first result field is used.
    if (!found.empty()) field->SetValue(found.front());
  }
  // Runs after the lookups so that the handler can build on their values.
  DoOnCalcFields();
}

bool TDataSet::FilterAccepts(uint8_t* buffer) {
  if (!filtered_ || !OnFilterRecord) return true;
  TempStateScope scope(state_, calc_buffer_, dsFilter, buffer, disable_count_);
  // A record passes unless the handler clears this.
  bool accept = true;
  OnFilterRecord(*this, accept);
  return accept;
}

bool TDataSet::RecordMatches(const std::vector<TField*>& fields, const std::vector<Variant>& values,
                             TLocateOptions options) {
  for (size_t i = 0; i < fields.size(); ++i) {
    // Indexes both lists together, which relies on the equal sizes LocateRecord has checked.
    const Variant& key = values[i];
    const TField& field = *fields[i];
    if (key.IsNull() || field.IsNull()) {
      // A null key matches just a null field.
      if (key.IsNull() != field.IsNull()) return false;
      continue;
    }
    if (key.Type() == VarType::String) {
      // A string key is compared with the field's text whatever the field's type. The options
      // matter in this branch alone; other keys need equal values.
      if (!TextMatches(field.AsString(), key.AsString(), options)) return false;
    } else if (!(field.Value() == key)) {
      return false;
    }
  }
  return true;
}

// Walks the records from the first through the temporary buffer.
bool TDataSet::LocateRecord(const std::string& key_fields, const std::vector<Variant>& key_values,
                            TLocateOptions options, bool sync_cursor) {
  CheckActive();
  const std::vector<TField*> fields = GetFieldList(key_fields);
  if (fields.size() != key_values.size()) DatabaseError(kTextKeyCountMismatch, key_fields);
  UpdateCursorPos();
  const TBookmark start = GetBookmark();
  // The search moves the cursor behind the window's back, so the next SetCurrentRecord must
  // position it again.
  CursorPosChanged();
  uint8_t* buffer = TempBuffer();
  bool found = false;
  try {
    InternalFirst();
    while (!found && GetRecord(buffer, gmNext, true) == grOK) {
      // Opened after the fetch and closed before the next one, so GetRecord runs in the caller's
      // state and just the comparison reads from the temporary buffer.
      TempStateScope scope(state_, calc_buffer_, dsCalcFields, buffer, disable_count_);
      found = RecordMatches(fields, key_values, options);
    }
  } catch (...) {
    if (!start.empty()) InternalGotoBookmark(start.data());
    throw;
  }
  // A found record with sync_cursor keeps the cursor, which Locate needs for its Resync.
  if (!found || !sync_cursor) {
    if (start.empty()) {
      InternalFirst();
    } else {
      InternalGotoBookmark(start.data());
    }
  }
  return found;
}

bool TDataSet::Locate(const std::string& key_fields, const std::vector<Variant>& key_values,
                      TLocateOptions options) {
  CheckBrowseMode();
  DoBeforeScroll();
  // BeforeScroll has fired by now even if nothing is found; AfterScroll follows a hit alone. After
  // a miss the window stays as it was.
  SetFound(LocateRecord(key_fields, key_values, options, true));
  if (found_) {
    Resync(rmExact | rmCenter);
    DoAfterScroll();
  }
  return found_;
}

std::vector<Variant> TDataSet::Lookup(const std::string& key_fields,
                                      const std::vector<Variant>& key_values,
                                      const std::string& result_fields) {
  CheckActive();
  const std::vector<TField*> results = GetFieldList(result_fields);
  std::vector<Variant> values(results.size());
  if (LocateRecord(key_fields, key_values, 0, false)) {
    // The cursor is already back in place, so the results are read from the copy LocateRecord left
    // in the temporary buffer.
    TempStateScope scope(state_, calc_buffer_, dsCalcFields, TempBuffer(), disable_count_);
    for (size_t i = 0; i < results.size(); ++i) values[i] = results[i]->Value();
  }
  return values;
}

bool TDataSet::FindRecord(bool restart, bool go_forward) {
  CheckBrowseMode();
  DoBeforeScroll();
  // Cleared first, so a fetch that raises leaves Found() false.
  SetFound(false);
  // Without restart the step counts from the active record, so the cursor must stand there first.
  UpdateCursorPos();
  CursorPosChanged();
  TGetResult result;
  if (go_forward) {
    if (restart) InternalFirst();
    result = GetRecord(TempBuffer(), gmNext, true);
  } else {
    if (restart) InternalLast();
    result = GetRecord(TempBuffer(), gmPrior, true);
  }
  if (result == grOK) {
    // The window is rebuilt from the cursor, which the fetch left on the found record; the
    // temporary buffer is not used for it.
    Resync(rmExact | rmCenter);
    SetFound(true);
    DoAfterScroll();
  }
  return found_;
}

}  // namespace sorvel
