// The in-memory dataset of the framework's tests.
#include "platform/memory_dataset.h"

#include <cstring>

#include "platform/data/DatabaseError.h"
#include "platform/data/DateTime.h"
#include "platform/data/Stream.h"

namespace sorvel::test {
namespace {

constexpr int kInfoSize = 5;  // record number, bookmark flag
constexpr int kBookmarkSize = 4;

// Copies bytes because a value follows a one-byte flag and can start at an unaligned offset, where
// a direct int32_t access is not allowed.
int32_t Read32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void Write32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }

}  // namespace

// Reads the memo's text from the store; a written stream stores its text as a new slot when it
// goes, puts the slot number into the record (editing it when it was not) and tells the field.
class MemoryBlobStream : public TMemoryStream {
 public:
  // The base class is initialized before the members, so the stored text is looked up through the
  // parameters. bmWrite starts empty and replaces the old text.
  MemoryBlobStream(MemoryDataSet& dataset, TField& field, TBlobStreamMode mode)
      : TMemoryStream(mode == bmWrite ? std::string() : dataset.blob_store_[Slot(dataset, field)]),
        dataset_(dataset),
        field_(field),
        mode_(mode) {}
  // New text reaches the record when the stream is destroyed, so a writer has to let the stream go
  // before it posts or reads the field. An exception leaving a destructor would end the program,
  // so errors go to the dataset's handler instead.
  ~MemoryBlobStream() override {
    if (mode_ == bmRead) return;
    try {
      // Edit comes first: if it throws, the store and the record stay untouched.
      if (dataset_.State() != dsEdit && dataset_.State() != dsInsert) dataset_.Edit();
      // A new slot is added and the old one kept, because the stored row refers to the old text
      // until Post and still needs it after Cancel.
      dataset_.blob_store_.emplace_back(Bytes().begin(), Bytes().end());
      uint8_t* at = dataset_.ActiveBuffer() + dataset_.ColumnOffset(field_.FieldNo() - 1);
      at[0] = 1;
      Write32(at + 1, static_cast<int32_t>(dataset_.blob_store_.size() - 1));
      // The record was changed without SetFieldData, so the change event has to be sent here.
      dataset_.DataEvent(deFieldChange, reinterpret_cast<intptr_t>(&field_));
    } catch (...) {
      dataset_.InternalHandleException();
    }
  }

 private:
  static int32_t Slot(MemoryDataSet& dataset, const TField& field) {
    // GetFieldData leaves this at 0 for a null memo, and slot 0 holds the empty text.
    int32_t slot = 0;
    dataset.GetFieldData(&field, &slot);
    return slot;
  }
  MemoryDataSet& dataset_;
  TField& field_;
  TBlobStreamMode mode_;
};

MemoryDataSet::MemoryDataSet(std::vector<Column> columns) : columns_(std::move(columns)) {
  int offset = 0;
  // With a string of 20, an integer and a float, the columns take 22, 5 and 9 bytes, flag byte
  // included; the offsets become 0, 22 and 27 and the record 36 bytes.
  for (size_t i = 0; i < columns_.size(); ++i) {
    column_offsets_.push_back(offset);
    offset += 1 + NativeSize(static_cast<int>(i));
  }
  record_size_ = offset;
}

// Leaves out the flag byte. The size has to agree with what EncodeValue writes and with the
// buffers fields pass in, since GetFieldData and SetFieldData copy this many bytes.
int MemoryDataSet::NativeSize(int column) const {
  switch (columns_[static_cast<size_t>(column)].type) {
    case ftString:
      return columns_[static_cast<size_t>(column)].size + 1;
    case ftInteger:
    case ftDate:
    case ftMemo:
    case ftBlob:
      return 4;
    case ftFloat:
    case ftDateTime:
      return 8;
    case ftBoolean:
      return 2;
    case ftUnknown:
      return 0;
  }
  return 0;
}

void MemoryDataSet::EncodeValue(uint8_t* image, int column, const Variant& value) {
  uint8_t* at = image + ColumnOffset(column);
  // Clearing the flag and value first makes null the default and leaves no bytes of an earlier
  // value behind.
  std::memset(at, 0, static_cast<size_t>(1 + NativeSize(column)));
  if (value.IsNull()) return;
  at[0] = 1;
  const Column& c = columns_[static_cast<size_t>(column)];
  switch (c.type) {
    case ftString:
      // At most c.size characters go into c.size + 1 zeroed bytes, so a text cut short still ends
      // in a zero: with size 20, a text of 26 keeps 20 and the last byte stays 0.
      std::strncpy(reinterpret_cast<char*>(at + 1), value.AsString().c_str(),
                   static_cast<size_t>(c.size));
      break;
    case ftInteger:
      Write32(at + 1, static_cast<int32_t>(value.AsInteger()));
      break;
    case ftFloat: {
      const double d = value.AsDouble();
      std::memcpy(at + 1, &d, 8);
      break;
    }
    case ftBoolean: {
      const int16_t b = value.AsBoolean() ? 1 : 0;
      std::memcpy(at + 1, &b, 2);
      break;
    }
    case ftDate:
      Write32(at + 1, DateTimeToTimeStamp(value.AsDateTime()).Date);
      break;
    case ftDateTime: {
      const double d = value.AsDateTime();
      std::memcpy(at + 1, &d, 8);
      break;
    }
    case ftMemo:
    case ftBlob:
      blob_store_.push_back(value.AsString());
      Write32(at + 1, static_cast<int32_t>(blob_store_.size() - 1));
      break;
    case ftUnknown:
      break;
  }
}

Variant MemoryDataSet::DecodeValue(const uint8_t* image, int column) const {
  const uint8_t* at = image + ColumnOffset(column);
  if (at[0] == 0) return {};
  switch (columns_[static_cast<size_t>(column)].type) {
    case ftString:
      return Variant(std::string(reinterpret_cast<const char*>(at + 1)));
    case ftInteger:
      return Variant(Read32(at + 1));
    case ftFloat: {
      double d;
      std::memcpy(&d, at + 1, 8);
      return Variant(d);
    }
    case ftDateTime: {
      double d;
      std::memcpy(&d, at + 1, 8);
      return Variant::FromDateTime(d);
    }
    case ftBoolean: {
      int16_t b;
      std::memcpy(&b, at + 1, 2);
      return Variant(b != 0);
    }
    case ftDate:
      return Variant::FromDateTime(TimeStampToDateTime(TTimeStamp{0, Read32(at + 1)}));
    case ftMemo:
    case ftBlob:
      return Variant(blob_store_[static_cast<size_t>(Read32(at + 1))]);
    case ftUnknown:
      break;
  }
  return {};
}

void MemoryDataSet::AddRow(const std::vector<Variant>& values) {
  Row row{next_id_++, std::vector<uint8_t>(static_cast<size_t>(record_size_), 0)};
  for (size_t i = 0; i < columns_.size() && i < values.size(); ++i) {
    EncodeValue(row.image.data(), static_cast<int>(i), values[i]);
  }
  rows_.push_back(std::move(row));
}

// Shows posted data, not an edit in progress. An unknown column gives a null Variant, and for a
// known one a row out of range makes at() throw.
Variant MemoryDataSet::Cell(int row, const std::string& column) const {
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (columns_[i].name == column)
      return DecodeValue(rows_.at(static_cast<size_t>(row)).image.data(), static_cast<int>(i));
  }
  return {};
}

// ---- Opening ----

void MemoryDataSet::InternalInitFieldDefs() {
  for (const Column& c : columns_) FieldDefs().Add(c.name, c.type, c.type == ftString ? c.size : 0);
}

// Fields are created before they are bound, and bound before CalcFieldsSize is asked. With 36
// bytes of data and no calculated fields, the record number lies at 36, the flag at 40 and the
// bookmark at 41, and a buffer takes 45 bytes.
void MemoryDataSet::InternalOpen() {
  InitFieldDefs();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  SetBookmarkSize(kBookmarkSize);
  calc_offset_ = record_size_;
  info_offset_ = calc_offset_ + CalcFieldsSize();
  bookmark_offset_ = info_offset_ + kInfoSize;
  buffer_size_ = bookmark_offset_ + kBookmarkSize;
  cursor_ = -1;
  open_ = true;
}

void MemoryDataSet::InternalClose() {
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  open_ = false;
}

std::vector<uint8_t> MemoryDataSet::AllocRecordBuffer() {
  return std::vector<uint8_t>(static_cast<size_t>(buffer_size_), 0);
}

// ---- Records ----

TGetResult MemoryDataSet::GetRecord(uint8_t* buffer, TGetMode mode, bool) {
  // The moving modes repeat until a row passes the filter or the rows run out. Stepping off an end
  // parks the cursor there, at -1 or RowCount(), so that the opposite direction begins with the
  // nearest row.
  for (;;) {
    switch (mode) {
      case gmCurrent:
        if (cursor_ < 0) return grBOF;
        if (cursor_ >= RowCount()) return grEOF;
        break;
      case gmNext:
        if (cursor_ >= RowCount() - 1) {
          cursor_ = RowCount();
          return grEOF;
        }
        ++cursor_;
        break;
      case gmPrior:
        if (cursor_ <= 0) {
          cursor_ = -1;
          return grBOF;
        }
        --cursor_;
        break;
    }
    if (!buffer) return grOK;
    const Row& row = rows_[static_cast<size_t>(cursor_)];
    std::memcpy(buffer, row.image.data(), row.image.size());
    // The number and flag are written before GetCalcFields, since GetRecNo takes them from the
    // buffer while fields are being calculated.
    Write32(buffer + info_offset_, cursor_ + 1);
    buffer[info_offset_ + 4] = bfCurrent;
    Write32(buffer + bookmark_offset_, row.id);
    ++Fetches;
    GetCalcFields(buffer);
    if (FilterAccepts(buffer)) return grOK;
    // gmCurrent does not move, so trying again would loop forever on a row the filter rejects.
    if (mode == gmCurrent) return grEOF;
  }
}

void MemoryDataSet::GetBookmarkData(const uint8_t* buffer, uint8_t* data) {
  std::memcpy(data, buffer + bookmark_offset_, kBookmarkSize);
}
void MemoryDataSet::SetBookmarkData(uint8_t* buffer, const uint8_t* data) {
  std::memcpy(buffer + bookmark_offset_, data, kBookmarkSize);
}
TBookmarkFlag MemoryDataSet::GetBookmarkFlag(const uint8_t* buffer) {
  return static_cast<TBookmarkFlag>(buffer[info_offset_ + 4]);
}
void MemoryDataSet::SetBookmarkFlag(uint8_t* buffer, TBookmarkFlag flag) {
  buffer[info_offset_ + 4] = flag;
}

// Rows are searched one by one because an inserted row gets the newest id wherever it stands, so
// ids need not follow row order. A deleted row gives -1.
int MemoryDataSet::IndexOfId(int32_t id) const {
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

void MemoryDataSet::InternalGotoBookmark(const uint8_t* bookmark) {
  const int index = IndexOfId(Read32(bookmark));
  if (index < 0) DatabaseError(kTextRecordNotFound);
  cursor_ = index;
}

void MemoryDataSet::InternalSetToRecord(const uint8_t* buffer) {
  InternalGotoBookmark(buffer + bookmark_offset_);
}

int MemoryDataSet::CompareBookmarks(const TBookmark* first, const TBookmark* second) {
  if (!first || !second || first->empty() || second->empty())
    return TDataSet::CompareBookmarks(first, second);
  // Order follows the present row positions, not the ids: a row inserted at the front with id 4
  // comes before id 1.
  const int a = IndexOfId(Read32(first->data()));
  const int b = IndexOfId(Read32(second->data()));
  return a < b ? -1 : a > b ? 1 : 0;
}

void MemoryDataSet::InternalInitRecord(uint8_t* buffer) {
  std::memset(buffer, 0, static_cast<size_t>(record_size_));
}

void MemoryDataSet::ClearCalcFields(uint8_t* buffer) {
  std::memset(buffer + calc_offset_, 0, static_cast<size_t>(CalcFieldsSize()));
}

void MemoryDataSet::StoreRow(int at, const uint8_t* buffer) {
  // Takes the data area alone from the buffer and gives the row a new id. The position has to lie
  // between 0 and RowCount().
  Row row{next_id_++, std::vector<uint8_t>(buffer, buffer + record_size_)};
  rows_.insert(rows_.begin() + at, std::move(row));
  cursor_ = at;
}

void MemoryDataSet::InternalAddRecord(uint8_t* buffer, bool append) {
  StoreRow(append ? RowCount() : std::clamp(cursor_, 0, RowCount()), buffer);
}

void MemoryDataSet::InternalPost() {
  // The count drops before the throw, so a value of 2 fails two posts and lets the third through.
  // The rows are still untouched, so the same record can be posted again.
  if (FailingPosts > 0) {
    --FailingPosts;
    DatabaseError("Post refused");
  }
  const uint8_t* buffer = ActiveBuffer();
  // An edited row keeps its id, so bookmarks to it stay valid.
  if (State() == dsEdit) {
    std::memcpy(rows_[static_cast<size_t>(cursor_)].image.data(), buffer,
                static_cast<size_t>(record_size_));
  } else {
    // The cursor stands on the record the new one goes before, or after the last.
    StoreRow(std::clamp(cursor_, 0, RowCount()), buffer);
  }
}

void MemoryDataSet::InternalDelete() {
  rows_.erase(rows_.begin() + cursor_);
  // After the erase the cursor stands on the following row. Deleting the last of three rows moves
  // it from 2 to 1, and deleting the sole row from 0 to -1.
  cursor_ = std::min(cursor_, RowCount() - 1);
}

int MemoryDataSet::GetRecNo() {
  CheckActive();
  const uint8_t* buffer = State() == dsCalcFields ? CalcBuffer() : ActiveBuffer();
  if (BufferRecordCount() == 0 || GetBookmarkFlag(buffer) != bfCurrent) return -1;
  return Read32(buffer + info_offset_);
}

void MemoryDataSet::SetRecNoValue(int number) {
  CheckBrowseMode();
  if (number == RecNo() || number < 1 || number > RowCount()) return;
  DoBeforeScroll();
  cursor_ = number - 1;
  Resync(rmCenter);
  DoAfterScroll();
}

// ---- Field values ----

uint8_t* MemoryDataSet::StateBuffer() {
  // Calculation and filtering work on a buffer of their own. An empty dataset in the browse state
  // and the states not listed give null: GetFieldData then reports no value and SetFieldData
  // writes nothing.
  switch (State()) {
    case dsBrowse:
      return IsEmpty() ? nullptr : ActiveBuffer();
    case dsEdit:
    case dsInsert:
      return ActiveBuffer();
    case dsCalcFields:
    case dsFilter:
      return CalcBuffer();
    default:
      return nullptr;
  }
}

bool MemoryDataSet::GetFieldData(const TField* field, void* buffer) {
  const uint8_t* record = StateBuffer();
  if (!record) return false;
  const uint8_t* at;
  int size;
  if (field->FieldNo() > 0) {
    at = record + ColumnOffset(field->FieldNo() - 1);
    size = NativeSize(field->FieldNo() - 1);
  } else {
    if (State() != dsBrowse && State() != dsEdit && State() != dsInsert && State() != dsCalcFields)
      return false;
    at = record + calc_offset_ + field->Offset();
    size = field->DataSize();
  }
  if (at[0] == 0) return false;
  if (buffer) std::memcpy(buffer, at + 1, static_cast<size_t>(size));
  return true;
}

void MemoryDataSet::SetFieldData(TField* field, const void* buffer) {
  const TDataSetState state = State();
  if (state != dsEdit && state != dsInsert && state != dsSetKey && state != dsCalcFields &&
      state != dsFilter && state != dsNewValue) {
    DatabaseError(kTextNotEditing);
  }
  uint8_t* record = StateBuffer();
  if (!record) return;
  if (field->FieldNo() > 0) {
    if (state == dsCalcFields) DatabaseError(kTextNotEditing);
    if (field->ReadOnly() && state != dsSetKey && state != dsFilter) {
      DatabaseError(kTextFieldReadOnly, field->DisplayName());
    }
    // Validation runs before the first byte changes, so a handler that throws leaves the old value
    // in the record.
    field->Validate(buffer);
  }
  uint8_t* at = field->FieldNo() > 0 ? record + ColumnOffset(field->FieldNo() - 1)
                                     : record + calc_offset_ + field->Offset();
  const int size = field->FieldNo() > 0 ? NativeSize(field->FieldNo() - 1) : field->DataSize();
  // The extra byte is the flag. With a null buffer the field stays cleared, which is how a null is
  // written.
  std::memset(at, 0, static_cast<size_t>(size + 1));
  if (buffer) {
    at[0] = 1;
    std::memcpy(at + 1, buffer, static_cast<size_t>(size));
  }
  if (state != dsCalcFields && state != dsFilter && state != dsNewValue) {
    DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field));
  }
}

std::unique_ptr<TStream> MemoryDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  // The stream keeps references to the dataset and the field, so both have to outlive it.
  return std::make_unique<MemoryBlobStream>(*this, *field, mode);
}

}  // namespace sorvel::test
