// svndx_maintain: keeping every open tag of a workarea up to date while the engine appends and
// rewrites records. The engine calls these under the index's write protection, after the table
// record has been written or, in exclusive use, held back with the index writes held behind it;
// deleting and recalling leave the keys alone. An append also gives the records it adopts from
// other programs the keys a killed one left out.
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/svcommon.h"
#include "engine/svdbflow.h"
#include "index/index_state.h"
#include "index/mdx_write.h"
#include "index/tag_cursor.h"
#include "index/tag_writer.h"

namespace sorvel {
namespace {

// The controlling tag first, then the others in file order.
std::vector<OpenTag*> TagsInUpdateOrder(IndexState& state) {
  std::vector<OpenTag*> tags;
  OpenTag* controlling = ControllingTag(state);
  if (controlling) tags.push_back(controlling);
  for (auto& tag : state.tags) {
    if (tag.get() != controlling) tags.push_back(tag.get());
  }
  return tags;
}

mdx::TagHeader& StoredHeader(IndexState& state, OpenTag& tag) {
  return *state.file.tags[tag.header().number - 1];
}

// Every cursor's copy of the path may hold a node that just changed.
void ForgetPaths(IndexState& state) {
  for (auto& tag : state.tags) tag->order->cursor.Forget();
}

void WriteFileHeader(IndexState& state) {
  if (!state.file.header_changed) return;
  state.file.header_changed = false;
  if (const uint16_t failure = mdx::WriteIndexBlock(state.file, 0, state.file.header.data(), mdx::kHeaderSize)) {
    SetError(failure, "Error writing index file:  " + state.file.name + " [WriteMdxHeader]");
  }
}

// In exclusive use the table holds appended records back; the index then holds its writes behind
// them, so that a kill loses a record and its keys together and no key outlives its record.
bool HoldsBehindRecords(const Workarea& area, const IndexState& state) {
  return area.exclusive && state.file.view.data() != nullptr && !file_settings.synchronous_writes &&
         !state.write_through;
}

// The index file holds its writes for the scope.
class HeldIndexWrites {
 public:
  HeldIndexWrites(mdx::IndexFile& file, bool on) : file_(file) { file.hold_writes = on; }
  ~HeldIndexWrites() { file_.hold_writes = false; }
  HeldIndexWrites(const HeldIndexWrites&) = delete;
  HeldIndexWrites& operator=(const HeldIndexWrites&) = delete;

 private:
  mdx::IndexFile& file_;
};

int RemoveKey(IndexState& state, OpenTag& tag, const uint8_t* key, uint32_t record, bool& removed);

// The table's held records, then the index writes held behind them. The keys of records past
// `kept`, or past those that reached the table, go again. A full disk's loss of records is left
// for the table to report; the first other failure is reported here.
void WriteHeldWrites(Workarea& area, IndexState& state, uint32_t kept) {
  if (state.file.held_writes.empty() && state.held_keys.empty()) return;
  DbfFile& dbf = area.dbf;
  uint16_t failure = 0;
  std::string message;
  {
    CheckErrorsOff quiet;
    const uint16_t before = error_state.ErrorCode;
    dbf.file.WriteHeld();
    kept = std::min(kept, dbf.record_count);
    if (dbf.file.held_failure() != 0) {
      // The records that reached the file before the disk filled.
      state.write_through = true;
      uint64_t size = 0;
      dbf.file.Size(&size);
      kept = std::min(kept, CountFromFileSize(dbf, kept, size));
    }
    state.file.hold_writes = false;
    if (const uint16_t write = mdx::WriteHeldIndexBlocks(state.file)) {
      state.write_through = true;
      failure = write;
      message = "Error writing index file:  " + state.file.name + " [WriteHeldKeys]";
    }
    ForgetPaths(state);
    std::vector<IndexState::HeldKey> held;
    held.swap(state.held_keys);
    for (const IndexState::HeldKey& key : held) {
      if (key.record <= kept) continue;
      error_state.ErrorCode = 0;
      bool removed = false;
      RemoveKey(state, *key.tag, key.key.data(), key.record, removed);
      if (error_state.ErrorCode != 0 && failure == 0) {
        failure = error_state.ErrorCode;
        message = error_state.ErrorMessage;
      }
    }
    WriteFileHeader(state);
    error_state.ErrorCode = before;
  }
  if (failure) SetError(failure, message);
}

// Adds the current record's entry to the tag when it satisfies the FOR condition and, for a
// unique tag, its key is not taken; `entered` tells whether it did. 0, or the code of a failed
// read or write.
uint16_t AppendIndex(IndexState& state, OpenTag& tag, const uint8_t* key, uint32_t record,
                     bool* entered = nullptr) {
  if (entered) *entered = false;
  if (!SatisfiesFor(tag)) return 0;
  mdx::TagHeader& header = StoredHeader(state, tag);
  mdx::TagChange change;
  if (header.has_for && !header.for_has_keys) {
    header.for_has_keys = true;
    mdx::SetAnchorForHasKeys(state.file.anchors[header.number - 1].data(), true);
    tag.anchor_changed = true;
  }
  bool inserted = false;
  const uint16_t failure = mdx::InsertEntry(state.file, header, key, record, inserted, change);
  if (entered) *entered = failure == 0 && inserted;
  ForgetPaths(state);
  if (change.anchor_changed || tag.anchor_changed) {
    // The FOR byte travels with the next anchor write; make sure there is one.
    if (!change.anchor_changed) {
      if (const uint16_t write = mdx::WriteIndexBlock(state.file, header.header_page,
                                                      state.file.anchors[header.number - 1].data(), mdx::kAnchorSize)) {
        SetError(write, "Error writing index file:  " + tag.label + " [WriteAnchor]");
      }
    }
    tag.anchor_changed = false;
  }
  return failure;
}

// -1 when the entry is missing although the tag must hold it; 0 otherwise (or a failure's code).
// `removed` tells whether an entry went.
int RemoveKey(IndexState& state, OpenTag& tag, const uint8_t* key, uint32_t record, bool& removed) {
  mdx::TagHeader& header = StoredHeader(state, tag);
  mdx::TagChange change;
  mdx::RemoveResult result = mdx::RemoveResult::kRemoved;
  const uint16_t failure = mdx::RemoveEntry(state.file, header, key, record, result, change);
  ForgetPaths(state);
  removed = failure == 0 && result == mdx::RemoveResult::kRemoved;
  if (failure) return failure;
  switch (result) {
    case mdx::RemoveResult::kRemoved: return 0;
    // In a unique tag another record may hold the key.
    case mdx::RemoveResult::kKeyAbsent:
    case mdx::RemoveResult::kRecordAbsent: return header.unique || header.has_for ? 0 : -1;
  }
  return -1;
}

// A unique tag that lost the entry of `key` gives it to the first record, in record order, that
// still makes it and satisfies the FOR condition, as a new build would. The records are read
// from the table one at a time; the current record is left as it was.
uint16_t HandOverUniqueKey(Workarea& area, IndexState& state, OpenTag& tag, const uint8_t* key,
                           uint32_t leaving) {
  DbfFile& dbf = area.dbf;
  const std::vector<uint8_t> record = dbf.record;
  const uint32_t current = dbf.current_record;
  const bool bof = dbf.bof;
  const bool eof = dbf.eof;
  const uint16_t length = tag.header().key_length;
  uint32_t heir = 0;
  uint16_t failure = 0;
  std::string message;
  std::array<uint8_t, mdx::kCurrentKeySize> made{};
  for (uint32_t n = 1; n <= dbf.record_count && heir == 0 && failure == 0; ++n) {
    if (n == leaving) continue;
    {
      CheckErrorsOff quiet;
      GetDbfRecord(dbf, n);
      failure = error_state.ErrorCode;
      if (failure) message = "Record " + std::to_string(n) + ": " + TakeErrorMessage();
    }
    if (failure || !SatisfiesFor(tag)) continue;
    MakeRecordKey(area, tag, made.data());
    if (std::memcmp(made.data(), key, length) == 0) heir = n;
  }
  if (heir != 0) failure = AppendIndex(state, tag, made.data(), heir);
  dbf.record = record;
  dbf.current_record = current;
  dbf.bof = bof;
  dbf.eof = eof;
  // A record that cannot be read is reported once the current record is back.
  if (!message.empty()) SetError(failure, message + " [CompareKeys]");
  return failure;
}

void BlankKey(OpenTag& tag, uint8_t* key) {
  std::memset(key, tag.header().key_type == kCharKeyType ? ' ' : 0, tag.header().key_length);
  key[tag.header().key_length] = 0;
}

// Leaves natural order for the scope of a change; the flag returns at its end.
class OutOfNaturalOrder {
 public:
  explicit OutOfNaturalOrder(IndexState& state) : state_(state), natural_(state.natural_order) {
    state.natural_order = false;
  }
  ~OutOfNaturalOrder() { state_.natural_order = natural_; }
  OutOfNaturalOrder(const OutOfNaturalOrder&) = delete;
  OutOfNaturalOrder& operator=(const OutOfNaturalOrder&) = delete;

 private:
  IndexState& state_;
  bool natural_;
};

// The index of the selected workarea and the workarea, when both are there.
bool Maintained(Workarea*& area, IndexState*& state) {
  area = CurrentWorkarea();
  state = OpenIndexState();
  return area && state && !state->tags.empty();
}

void CompareKeys(Workarea& area, IndexState& state) {
  const uint32_t record = area.dbf.current_record;
  for (OpenTag* tag : TagsInUpdateOrder(state)) {
    mdx::TagOrder& order = *tag->order;
    const uint16_t length = tag->header().key_length;
    std::array<uint8_t, mdx::kCurrentKeySize> key{};
    MakeRecordKey(area, *tag, key.data());
    if (order.current_record != record && !tag->header().unique) {
      SetError(code::kInternalError, "Record number " + std::to_string(record) + " not found in index. " +
                                         tag->label + " [CompareKeys]");
      return;
    }
    // A record that comes to satisfy the FOR condition with its key unchanged is added too.
    const bool satisfies = SatisfiesFor(*tag);
    const bool before = tag->before_satisfied;
    const bool changed = std::memcmp(key.data(), order.current_key.data(), length) != 0;
    if (changed ? before || satisfies : before != satisfies) {
      if (before) {
        bool entry_removed = false;
        const int removed = RemoveKey(state, *tag, order.current_key.data(), record, entry_removed);
        if (removed < 0) {
          error_state.ErrorCode = 1;
          return;
        }
        if (removed > 0) return;
        if (entry_removed && tag->header().unique &&
            HandOverUniqueKey(area, state, *tag, order.current_key.data(), record) != 0) {
          return;
        }
      }
      if (AppendIndex(state, *tag, key.data(), record) != 0 || error_state.ErrorCode != 0) return;
    }
    tag->before_satisfied = satisfies;
    std::memcpy(order.current_key.data(), key.data(), key.size());
    order.current_record = record;
  }
}

// Whether the tag holds the record's entry; for a unique tag, whether any record holds the key.
bool TagHolds(IndexState& state, OpenTag& tag, const uint8_t* key, uint32_t record) {
  const mdx::TagHeader& header = StoredHeader(state, tag);
  mdx::TagCursor cursor(state.file, header);
  cursor.label = tag.label;
  for (bool on = cursor.Seek(key); on; on = cursor.Next()) {
    if (std::memcmp(cursor.key(), key, header.key_length) != 0) return false;
    if (header.unique || cursor.record() == record) return true;
  }
  return false;
}

// Records first to last, written by other programs, get the keys some tag lacks. The record
// buffer is kept.
void AdoptRecords(Workarea& area, IndexState& state, uint32_t first, uint32_t last) {
  DbfFile& dbf = area.dbf;
  const std::vector<uint8_t> own_record = dbf.record;
  const uint32_t own_number = dbf.current_record;
  for (uint32_t record = first; record <= last && error_state.ErrorCode == 0; ++record) {
    GetDbfRecord(dbf, record);
    for (OpenTag* tag : TagsInUpdateOrder(state)) {
      if (error_state.ErrorCode != 0) break;
      std::array<uint8_t, mdx::kCurrentKeySize> key{};
      MakeRecordKey(area, *tag, key.data());
      if (!SatisfiesFor(*tag) || TagHolds(state, *tag, key.data(), record)) continue;
      if (error_state.ErrorCode == 0) AppendIndex(state, *tag, key.data(), record);
    }
  }
  dbf.record = own_record;
  dbf.current_record = own_number;
}

void IndexAddKeys() {
  Workarea* area = nullptr;
  IndexState* state = nullptr;
  if (!Maintained(area, state)) return;
  bool controlling_took_it = false;
  {
    OutOfNaturalOrder scope(*state);
    CatchUpWithOthers(*state);
    const uint32_t record = area->dbf.current_record;
    if (record > state->keys_through + 1) AdoptRecords(*area, *state, state->keys_through + 1, record - 1);
    if (error_state.ErrorCode != 0) return;
    std::vector<std::pair<OpenTag*, std::array<uint8_t, mdx::kCurrentKeySize>>> added;
    added.reserve(state->tags.size());
    const bool holding = HoldsBehindRecords(*area, *state);
    HeldIndexWrites held(state->file, holding);
    for (OpenTag* tag : TagsInUpdateOrder(*state)) {
      std::array<uint8_t, mdx::kCurrentKeySize> key{};
      MakeRecordKey(*area, *tag, key.data());
      bool entered = false;
      if (AppendIndex(*state, *tag, key.data(), record, &entered) != 0 || error_state.ErrorCode != 0) {
        // The engine takes the record back: the tags that took its key give it up again, and the
        // first failure is the one reported.
        if (error_state.ErrorCode == 0) error_state.ErrorCode = code::kCorruptedIndex;
        const uint16_t failure = error_state.ErrorCode;
        const std::string message = error_state.ErrorMessage;
        for (auto& [done, done_key] : added) {
          bool removed = false;
          RemoveKey(*state, *done, done_key.data(), record, removed);
        }
        std::erase_if(state->held_keys, [record](const IndexState::HeldKey& key) { return key.record == record; });
        state->write_through = true;
        WriteFileHeader(*state);
        error_state.ErrorCode = failure;
        error_state.ErrorMessage = message;
        return;
      }
      if (entered) added.emplace_back(tag, key);
      if (entered && holding) state->held_keys.push_back({tag, record, key});
      tag->order->current_record = record;
      std::memcpy(tag->order->current_key.data(), key.data(), key.size());
      if (tag == ControllingTag(*state)) controlling_took_it = entered;
    }
    state->keys_through = record;
    WriteFileHeader(*state);
  }
  if (controlling_took_it) {
    // The controlling order stands on the new entry; its cursor, whose path the insertion
    // dropped, finds the entry by key and record when it next moves.
    OpenTag& controlling = *ControllingTag(*state);
    controlling.order->bof = controlling.order->eof = false;
    return;
  }
  // In natural order the new record stays current even when the controlling tag leaves it out.
  SyncIndex(*area, *state, false);
  TakeCurrentKey(*area, *state);
}

// The record appended is held back or written; its keys may be held behind it while the index
// holds fewer writes than it may. Otherwise the held records go first, and the writes behind them.
void IndexBeforeKeys() {
  Workarea* area = nullptr;
  IndexState* state = nullptr;
  if (!Maintained(area, state)) {
    if (area) WriteHeldRecords(area->dbf, " [Replace/Append/PutDbfRecord]");
    return;
  }
  const uint32_t record = area->dbf.current_record;
  // A full disk took held records, and their numbers come again: their keys go first. Keys are
  // held in the order of their records.
  const bool numbers_again = !state->held_keys.empty() && state->held_keys.back().record >= record;
  if (numbers_again) state->write_through = true;
  if (HoldsBehindRecords(*area, *state) && !numbers_again &&
      state->file.held_writes.size() < mdx::kHeldWritesLimit && !state->file.held_nodes.full()) {
    return;
  }
  WriteHeldWrites(*area, *state, record - 1);
  if (error_state.ErrorCode == 0) WriteHeldRecords(area->dbf, " [Replace/Append/PutDbfRecord]");
}

void IndexBeforeReplace() {
  Workarea* area = nullptr;
  IndexState* state = nullptr;
  if (!Maintained(area, state)) return;
  WriteHeldKeys(*area, *state);
  // A record outside the controlling tag would be moved to the end, and the new version written
  // there as another record; it stays where it is.
  OpenTag* controlling = ControllingTag(*state);
  if (!controlling || SatisfiesFor(*controlling)) SyncIndex(*area, *state, false);
  const uint32_t record = area->dbf.current_record;
  const bool current = record >= 1 && record <= area->dbf.record_count;
  for (auto& tag : state->tags) {
    mdx::TagOrder& order = *tag->order;
    if (current) {
      MakeRecordKey(*area, *tag, order.current_key.data());
    } else {
      BlankKey(*tag, order.current_key.data());
    }
    order.current_record = current ? record : 0;
    tag->before_satisfied = current && SatisfiesFor(*tag);
  }
}

// Seeking a key walks the path an insert or a removal of it takes; a damaged node on it is
// reported there.
void IndexCheckReplace() {
  Workarea* area = nullptr;
  IndexState* state = nullptr;
  if (!Maintained(area, state)) return;
  for (auto& tag : state->tags) {
    mdx::TagCursor cursor(state->file, StoredHeader(*state, *tag));
    cursor.label = tag->label;
    std::array<uint8_t, mdx::kCurrentKeySize> key{};
    MakeRecordKey(*area, *tag, key.data());
    for (const uint8_t* seek : {key.data(), tag->order->current_key.data()}) {
      cursor.Seek(seek);
      if (error_state.ErrorCode != 0) return;
    }
  }
}

void IndexAfterReplace() {
  Workarea* area = nullptr;
  IndexState* state = nullptr;
  if (!Maintained(area, state)) return;
  {
    OutOfNaturalOrder scope(*state);
    CompareKeys(*area, *state);
    WriteFileHeader(*state);
  }
  OpenTag* controlling = ControllingTag(*state);
  if (controlling && controlling->condition && error_state.ErrorCode == 0) SyncIndex(*area, *state, false);
  TakeCurrentKey(*area, *state);
}

}  // namespace

void WriteHeldKeys(Workarea& area, IndexState& state) { WriteHeldWrites(area, state, area.dbf.record_count); }

bool RemoveRecordKeys() {
  Workarea* area = nullptr;
  IndexState* state = nullptr;
  if (!Maintained(area, state)) return true;
  WriteHeldKeys(*area, *state);
  SetLockSemaphoreProc(true);
  bool removed = true;
  {
    OutOfNaturalOrder scope(*state);
    CatchUpWithOthers(*state);
    const uint32_t record = area->dbf.current_record;
    for (OpenTag* tag : TagsInUpdateOrder(*state)) {
      if (!SatisfiesFor(*tag)) continue;
      std::array<uint8_t, mdx::kCurrentKeySize> key{};
      MakeRecordKey(*area, *tag, key.data());
      bool entry_removed = false;
      if (RemoveKey(*state, *tag, key.data(), record, entry_removed) != 0) {
        removed = false;
        break;
      }
    }
    WriteFileHeader(*state);
  }
  SetLockSemaphoreProc(false);
  return removed && error_state.ErrorCode == 0;
}

uint16_t IndexSettle(const File& table) {
  Workarea* area = nullptr;
  IndexState* state = nullptr;
  if (!Maintained(area, state) || &area->dbf.file != &table) return 0;
  CheckErrorsOff quiet;
  const uint16_t before = std::exchange(error_state.ErrorCode, 0);
  WriteHeldKeys(*area, *state);
  const uint16_t failure = error_state.ErrorCode;
  if (failure == 0) error_state.ErrorCode = before;
  return failure;
}

void InstallMaintenanceHooks(IndexHooks& hooks) {
  hooks.IndexSettle = IndexSettle;
  hooks.IndexBeforeKeys = IndexBeforeKeys;
  hooks.IndexAddKeys = IndexAddKeys;
  hooks.IndexBeforeReplace = IndexBeforeReplace;
  hooks.IndexCheckReplace = IndexCheckReplace;
  hooks.IndexAfterReplace = IndexAfterReplace;
}

}  // namespace sorvel
