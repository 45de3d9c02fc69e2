// svndx_order: the controlling order of a workarea: choosing it, walking it, searching it, and
// keeping its position on the current record when other programs change the file.
#include <array>
#include <cstring>

#include "engine/SvUtils.h"
#include "engine/svcommon.h"
#include "index/index_state.h"
#include "index/search.h"

namespace sorvel {
namespace {

std::string NotOpenMessage(const Workarea& area, const std::string& operation) {
  return "Index not open. (DBF=" + area.dbf.file_name + ") [" + operation + "]";
}

// The selected workarea and its open index, or null after the report of `operation`.
IndexState* IndexInUse(const std::string& operation, Workarea*& area) {
  area = TableInUse(operation.c_str());
  if (!area) return nullptr;
  IndexState* state = OpenIndexState();
  if (!state) SetErrorOrRaise(221, NotOpenMessage(*area, operation));
  return state;
}


// The workarea on `record`, read from the table, or past the end when it is beyond the count.
void PositionOn(Workarea& area, uint32_t record) {
  Dbf4RawGo(static_cast<int32_t>(record));
  if (record <= area.dbf.record_count) area.dbf.bof = area.dbf.eof = false;
}

// The workarea on the record of an index entry. A count taken before another program appended
// the record would put it past the end, so the count is taken again for a record beyond it.
void PositionOnEntry(Workarea& area, uint32_t record) {
  if (record > area.dbf.record_count) RefreshRecCount();
  PositionOn(area, record);
}

bool Hidden(Workarea& area, uint32_t record) {
  if (!area.ignore_deleted) return false;
  PositionOnEntry(area, record);
  return area.dbf.record[0] == kDeletedFlag;
}

// The record count a read of the index goes by. Only a change to the index gives it entries of
// records this program has not counted, and every change advances the semaphore's counter, so
// the file is measured again only when the counter moved (`changed`) or no semaphore tells; an
// entry of a record beyond the count has it measured again where it is used.
uint32_t CountForIndexRead(Workarea& area, const IndexState& state, bool changed) {
  if (changed || !state.semaphore.logged_in() || area.dbf.record_count == 0) return RecCount();
  return area.dbf.record_count;
}

}  // namespace

OpenTag* ControllingTag(IndexState& state) {
  if (state.controlling < 1 || state.controlling > static_cast<int>(state.tags.size())) return nullptr;
  return state.tags[state.controlling - 1].get();
}

void MakeRecordKey(Workarea& area, OpenTag& tag, uint8_t* key) {
  MakeKey(*tag.key, tag.header().key_type, tag.header().key_length, area.dbf.oem_codepage, key);
}

bool SatisfiesFor(OpenTag& tag) { return !tag.condition || tag.condition->EvaluateLogical(); }

std::string KeyText(const uint8_t* key, uint16_t key_length) {
  const size_t length = strnlen(reinterpret_cast<const char*>(key), key_length);
  return TrimRight(std::string(reinterpret_cast<const char*>(key), length));
}

void CatchUpWithOthers(IndexState& state) {
  if (!state.semaphore.logged_in() || !state.semaphore.ChangedByOthers()) return;
  mdx::Fault fault;
  if (const uint16_t failure = mdx::ReadAnchors(state.file, fault)) {
    SetError(failure, "Error reading index file:  " + state.file.name + " [ReadAnchorNodes]");
  }
  for (auto& tag : state.tags) tag->order->cursor.Forget();
  mdx::DropCachedNodes(state.file);
  state.semaphore.MarkSeen();
}

void TakeCurrentKey(Workarea& area, IndexState& state) {
  OpenTag* tag = ControllingTag(state);
  if (!tag) return;
  mdx::TagOrder& order = *tag->order;
  const uint32_t record = area.dbf.current_record;
  if (record == 0 || record > area.dbf.record_count || area.dbf.record_count == 0) {
    std::memset(order.current_key.data(), tag->header().key_type == kCharKeyType ? ' ' : 0,
                tag->header().key_length);
    order.current_key[tag->header().key_length] = 0;
    return;
  }
  MakeRecordKey(area, *tag, order.current_key.data());
  order.current_record = record;
}

void SyncIndex(Workarea& area, IndexState& state, bool all_tags) {
  const bool natural = state.natural_order;
  state.natural_order = false;
  state.semaphore.LockBriefRead();  // every tag is sought afresh: nothing kept is worth the retry
  CatchUpWithOthers(state);
  uint32_t record = area.dbf.current_record;
  const uint32_t count = area.dbf.record_count;
  std::vector<OpenTag*> tags;
  if (OpenTag* controlling = ControllingTag(state)) tags.push_back(controlling);
  if (all_tags) {
    for (auto& tag : state.tags) {
      if (tag.get() != ControllingTag(state)) tags.push_back(tag.get());
    }
  }
  for (OpenTag* tag : tags) {
    mdx::TagOrder& order = *tag->order;
    const bool controlling = tag == ControllingTag(state);
    if (record == 0 || record > count || !SatisfiesFor(*tag)) {
      if (controlling && !natural) {
        mdx::GoToEnd(order);
        if (record <= count) PositionOn(area, count + 1);
        record = count + 1;
      } else {
        bool found = false;
        mdx::FindLastRec(order, count, found);
      }
      continue;
    }
    std::array<uint8_t, mdx::kCurrentKeySize> key{};
    MakeRecordKey(area, *tag, key.data());
    if (!mdx::SeekKey(order, key.data(), count)) {
      SetError(code::kBeyondRange, "Key: \"" + KeyText(key.data(), tag->header().key_length) +
                                       "\" not in index: " + tag->label +
                                       ". [SyncIndex-1] Record: " + std::to_string(record));
      break;
    }
    if (!tag->header().unique && !mdx::SeekEntry(order, key.data(), record, count)) {
      SetError(code::kBeyondRange, "Record with key: \"" + KeyText(key.data(), tag->header().key_length) +
                                       "\" not in index: " + tag->label + ". [SyncIndex-2]");
      break;
    }
    order.bof = order.eof = false;
    std::memcpy(order.current_key.data(), key.data(), key.size());
    order.current_record = record;
  }
  state.natural_order = natural;
}

void Set_Order_To(int n) {
  const std::string operation = "Set_Order_To(" + std::to_string(n) + ")";
  Workarea* area = nullptr;
  IndexState* state = IndexInUse(operation, area);
  if (!state) return;
  error_state.ErrorCode = 0;
  if (n < 0 || n > static_cast<int>(state->tags.size())) {
    SetErrorOrRaise(code::kInvalidParameter, "Invalid Index Order Specified: SET_ORDER_TO. [" + operation +
                                                 "] (DBF=" + area->dbf.file_name + ")");
    return;
  }
  if (n == 0) {
    state->natural_order = true;
    return;
  }
  try {
    ReadProtection protection;
    const bool found = index_search.IndexFound;
    state->natural_order = false;
    const uint32_t count = RecCount();
    if (count > 0 && area->dbf.current_record <= count) PositionOn(*area, area->dbf.current_record);
    if (state->controlling != n) {
      OpenTag* previous = ControllingTag(*state);
      const bool was_at_end = previous && previous->order->eof;
      state->controlling = n;
      if (count == 0) TakeCurrentKey(*area, *state);
      if (was_at_end) {
        PositionOn(*area, count + 1);
        mdx::GoToEnd(*ControllingTag(*state)->order);
      }
    }
    SyncIndex(*area, *state, true);
    TakeCurrentKey(*area, *state);
    index_search.IndexFound = found;
  } catch (const ESorvelError&) {
    // The error state keeps the report.
  }
}

bool SetOrderToTag(const std::string& name) {
  const std::string wanted = TrimBlanksAndControls(name.substr(0, 10));
  const std::string operation = "SetOrderToTag(" + wanted + ")";
  Workarea* area = nullptr;
  IndexState* state = IndexInUse(operation, area);
  if (!state) return false;
  if (wanted.empty()) {
    Set_Order_To(0);
    return true;
  }
  const std::string upper = UpperText(wanted);
  for (size_t n = 0; n < state->tags.size(); ++n) {
    if (state->tags[n]->header().name.compare(0, upper.size(), upper) == 0) {
      Set_Order_To(static_cast<int>(n + 1));
      return true;
    }
  }
  SetErrorOrRaise(code::kInvalidParameter, "Invalid Index Order Specified: SET_ORDER_TO. [" + operation +
                                               "] (DBF=" + area->dbf.file_name + ")");
  return false;
}

int CurrentOrder() {
  IndexState* state = OpenIndexState();
  if (!state || state->natural_order) return 0;
  return state->controlling;
}

namespace {

constexpr const char* kFirstLast = "_FindFirst/LastRec";

uint32_t FirstOrLast(bool last) {
  Workarea* area = TableInUse(kFirstLast);
  if (!area) return 0;
  const uint32_t count = RecCount();
  IndexState* state = OpenIndexState();
  if (state && state->natural_order) {
    index_search.IndexFound = count > 0;
    return last ? std::max<uint32_t>(count, 1) : 1;
  }
  index_search.IndexFound = false;
  if (!state) {
    SetErrorOrRaise(221, NotOpenMessage(*area, kFirstLast));
    return 0;
  }
  OpenTag* tag = ControllingTag(*state);
  if (!tag) return count + 1;
  bool found = false;
  uint32_t record = 0;
  do {
    CatchUpWithOthers(*state);
    record = last ? mdx::FindLastRec(*tag->order, count, found) : mdx::FindFirstRec(*tag->order, count, found);
  } while (state->semaphore.TakeSnapshotLost());
  index_search.IndexFound = found;
  return record;
}

// Before a step: catch up with other programs' changes and find the current record again.
void SyncBeforeStep(Workarea& area, IndexState& state) {
  if (!state.semaphore.logged_in() || !state.semaphore.ChangedByOthers()) return;
  CatchUpWithOthers(state);
  const uint32_t count = RecCount();
  const uint32_t record = area.dbf.current_record;
  if (record > count) {
    PositionOn(area, count + 1);
    if (OpenTag* tag = ControllingTag(state)) mdx::GoToEnd(*tag->order);
    return;
  }
  PositionOn(area, record);
  if (state.natural_order) return;
  // SoftSyncIndex: the current record's entry in the controlling order.
  OpenTag* tag = ControllingTag(state);
  if (!tag) return;
  std::array<uint8_t, mdx::kCurrentKeySize> key{};
  MakeRecordKey(area, *tag, key.data());
  mdx::TagOrder& order = *tag->order;
  const bool found = tag->header().unique ? mdx::SeekKey(order, key.data(), count)
                                          : mdx::SeekEntry(order, key.data(), record, count);
  if (found) {
    order.current_record = order.cursor.record();
    std::memcpy(order.current_key.data(), order.cursor.key(), tag->header().key_length);
  } else if (SatisfiesFor(*tag)) {
    SetError(code::kBeyondRange, "Record with key: \"" + KeyText(key.data(), tag->header().key_length) +
                                     "\" not in index: " + tag->label + ". [SoftSyncIndex]");
  }
}

// Where an order stood before a move, for a move given up halfway to begin again from there.
struct OrderPlace {
  bool bof = false;
  bool eof = false;
  std::array<uint8_t, mdx::kCurrentKeySize> key{};
  uint32_t record = 0;
};

OrderPlace PlaceOf(const mdx::TagOrder& order) {
  return OrderPlace{order.bof, order.eof, order.current_key, order.current_record};
}

void ReturnTo(mdx::TagOrder& order, const OrderPlace& place) {
  order.bof = place.bof;
  order.eof = place.eof;
  order.current_key = place.key;
  order.current_record = place.record;
}

uint32_t StepOnce(Workarea& area, IndexState& state, bool forward) {
  SyncBeforeStep(area, state);  // takes the count again when the index changed
  // Natural order shows records no index lists, so it measures the file each time.
  const uint32_t count = state.natural_order ? RecCount() : CountForIndexRead(area, state, false);
  const uint32_t current = area.dbf.current_record;
  if (state.natural_order) {
    if (forward) {
      if (current < count) return current + 1;
      area.dbf.eof = true;
    } else {
      if (current > 1) return current - 1;
      area.dbf.bof = true;
    }
    return current;
  }
  OpenTag* tag = ControllingTag(state);
  if (!tag) return count + 1;
  bool found = false;
  const uint32_t record = forward ? mdx::FindNextRec(*tag->order, count, found)
                                  : mdx::FindPriorRec(*tag->order, count, found);
  index_search.IndexFound = found;
  // The engine goes by the count: an entry beyond it has the count taken again.
  if (found && record > area.dbf.record_count) RefreshRecCount();
  return record;
}

uint32_t Step(bool forward) {
  const char* operation = forward ? "_FindNextRec" : "_FindPriorRec";
  Workarea* area = TableInUse(operation);
  if (!area) return 0;
  IndexState* state = OpenIndexState();
  index_search.IndexFound = false;
  if (!state) {
    SetErrorOrRaise(221, NotOpenMessage(*area, operation));
    return 0;
  }
  state->semaphore.YieldToWriters();
  OpenTag* tag = ControllingTag(*state);
  const OrderPlace place = tag ? PlaceOf(*tag->order) : OrderPlace{};
  for (;;) {
    const uint32_t record = StepOnce(*area, *state, forward);
    if (!state->semaphore.TakeSnapshotLost()) return record;
    // Another program's change came to light halfway: again from where the step began.
    if (tag) ReturnTo(*tag->order, place);
  }
}

}  // namespace

uint32_t FindFirstRec() { return FirstOrLast(false); }
uint32_t FindLastRec() { return FirstOrLast(true); }
uint32_t _FindNextRec() { return Step(true); }
uint32_t _FindPriorRec() { return Step(false); }

bool PositionOnFirstVisible(Workarea& area) {
  ReadProtection protection;  // no move of the engine's brackets it
  const uint32_t count = RecCount();
  uint32_t record = FindFirstRec();
  while (error_state.ErrorCode == 0 && record >= 1 && record <= count) {
    PositionOn(area, record);
    if (error_state.ErrorCode != 0 || !area.ignore_deleted || area.dbf.record[0] != kDeletedFlag) break;
    const uint32_t next = _FindNextRec();
    if (next == record || !index_search.IndexFound) record = count + 1;
    else record = next;
  }
  if (error_state.ErrorCode != 0) return false;
  if (record < 1 || record > count) PositionOn(area, count + 1);
  if (IndexState* state = OpenIndexState()) TakeCurrentKey(area, *state);
  return true;
}

void Find(const std::string& text) {
  const std::string search = text.substr(0, mdx::kFindTextLimit);
  index_search.IndexFound = false;
  Workarea* area = nullptr;
  IndexState* state = IndexInUse("Find", area);
  if (!state) return;
  if (state->natural_order) {
    SetError(code::kInternalError, "Cannot use Find() with index order 0 (natural order) [Find]");
    return;
  }
  if (search.empty()) return;
  error_state.ErrorCode = 0;
  OpenTag* tag = ControllingTag(*state);
  if (!tag) return;
  mdx::TagOrder& order = *tag->order;
  ReadProtection protection;
  const mdx::SearchKey key =
      mdx::MakeSearchKey(tag->header(), search, index_search.ExactFind, area->dbf.oem_codepage);
  bool found = false;
  do {
    const bool changed = state->semaphore.ChangedByOthers();
    CatchUpWithOthers(*state);
    const uint32_t count = CountForIndexRead(*area, *state, changed);
    found = mdx::FindKey(order, key, count, [&](uint32_t record) { return Hidden(*area, record); },
                         index_search.NearFind);
  } while (state->semaphore.TakeSnapshotLost());
  if (found || !order.eof) {
    PositionOnEntry(*area, order.current_record);
  } else {
    PositionOn(*area, area->dbf.record_count + 1);  // the count an entry may have had taken again
    mdx::GoToEnd(order);
  }
  index_search.IndexFound = found;
}

}  // namespace sorvel
