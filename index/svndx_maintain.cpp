// svndx_maintain: keeping every open tag of a workarea up to date while the engine appends and
// rewrites records. The engine calls these under the index's write protection, after the table
// record has been written; deleting and recalling leave the keys alone.
#include <cstring>

#include "engine/svcommon.h"
#include "index/index_state.h"
#include "index/mdx_write.h"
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
  if (const uint16_t failure = state.file.file.WriteAt(0, state.file.header.data(), mdx::kHeaderSize)) {
    SetError(failure, "Error writing index file:  " + state.file.name + " [WriteMdxHeader]");
  }
}

// Adds the current record's entry to the tag when it satisfies the FOR condition and, for a
// unique tag, its key is not taken. 0, or the code of a failed read or write.
uint16_t AppendIndex(IndexState& state, OpenTag& tag, const uint8_t* key, uint32_t record) {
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
int RemoveKey(IndexState& state, OpenTag& tag, const uint8_t* key, uint32_t record) {
  mdx::TagHeader& header = StoredHeader(state, tag);
  mdx::TagChange change;
  mdx::RemoveResult result = mdx::RemoveResult::kRemoved;
  const uint16_t failure = mdx::RemoveEntry(state.file, header, key, record, result, change);
  ForgetPaths(state);
  if (failure) return failure;
  switch (result) {
    case mdx::RemoveResult::kRemoved: return 0;
    // A unique tag drops a key when its holder changes, though other records may still make it.
    case mdx::RemoveResult::kKeyAbsent:
    case mdx::RemoveResult::kRecordAbsent: return header.unique || header.has_for ? 0 : -1;
  }
  return -1;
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
        const int removed = RemoveKey(state, *tag, order.current_key.data(), record);
        if (removed < 0) {
          error_state.ErrorCode = 1;
          return;
        }
        if (removed > 0) return;
      }
      if (AppendIndex(state, *tag, key.data(), record) != 0 || error_state.ErrorCode != 0) return;
    }
    tag->before_satisfied = satisfies;
    std::memcpy(order.current_key.data(), key.data(), key.size());
    order.current_record = record;
  }
}

void IndexAddKeys() {
  Workarea* area = nullptr;
  IndexState* state = nullptr;
  if (!Maintained(area, state)) return;
  {
    OutOfNaturalOrder scope(*state);
    CatchUpWithOthers(*state);
    const uint32_t record = area->dbf.current_record;
    for (OpenTag* tag : TagsInUpdateOrder(*state)) {
      std::array<uint8_t, mdx::kCurrentKeySize> key{};
      MakeRecordKey(*area, *tag, key.data());
      if (AppendIndex(*state, *tag, key.data(), record) != 0) break;
      tag->order->current_record = record;
      std::memcpy(tag->order->current_key.data(), key.data(), key.size());
    }
    WriteFileHeader(*state);
  }
  // In natural order the new record stays current even when the controlling tag leaves it out.
  SyncIndex(*area, *state, false);
  TakeCurrentKey(*area, *state);
}

void IndexBeforeReplace() {
  Workarea* area = nullptr;
  IndexState* state = nullptr;
  if (!Maintained(area, state)) return;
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

bool RemoveRecordKeys() {
  Workarea* area = nullptr;
  IndexState* state = nullptr;
  if (!Maintained(area, state)) return true;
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
      if (RemoveKey(*state, *tag, key.data(), record) != 0) {
        removed = false;
        break;
      }
    }
    WriteFileHeader(*state);
  }
  SetLockSemaphoreProc(false);
  return removed && error_state.ErrorCode == 0;
}

void InstallMaintenanceHooks(IndexHooks& hooks) {
  hooks.IndexAddKeys = IndexAddKeys;
  hooks.IndexBeforeReplace = IndexBeforeReplace;
  hooks.IndexAfterReplace = IndexAfterReplace;
}

}  // namespace sorvel
