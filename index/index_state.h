// index_state: what the index module keeps per workarea, and helpers the svndx files share; not
// part of the module's interface.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/dbf4.h"
#include "index/key_maker.h"
#include "index/mdx_file.h"
#include "index/order.h"
#include "index/semaphore.h"
#include "index/svndx.h"

namespace sorvel {

struct OpenTag {
  std::unique_ptr<mdx::TagOrder> order;
  std::unique_ptr<KeyExpression> key;
  std::unique_ptr<KeyExpression> condition;  // empty without a FOR condition
  std::string expression;                    // normalised, as anchor writes store it
  std::string for_condition;
  bool anchor_changed = false;
  bool before_satisfied = false;  // the FOR condition on the record as it was before a rewrite
  std::string label;  // "FILE [tag: NAME]"

  const mdx::TagHeader& header() const { return order->tag(); }
};

struct IndexState : WorkareaExtension {
  ~IndexState() override;

  mdx::IndexFile file;
  bool open = false;
  std::vector<std::unique_ptr<OpenTag>> tags;  // tag n at n - 1
  int controlling = 0;                         // the controlling tag's number
  bool natural_order = false;
  // Records up to here have been seen to have their keys: those this program appended, and those
  // the table's header counted when the index was opened. An append checks the ones after it,
  // which other programs wrote, for keys a program killed in the middle left out.
  uint32_t keys_through = 0;
  IndexSemaphore semaphore;
  // The keys appends gave while the index file holds its writes behind the table's held
  // records: those of records that never reach the table are taken out again.
  struct HeldKey {
    OpenTag* tag;
    uint32_t record;
    std::array<uint8_t, mdx::kCurrentKeySize> key;
  };
  std::vector<HeldKey> held_keys;
  // Once a write failed, appends write through one by one: each later failure is met by the
  // append that causes it, and no more records are reported written and then lost.
  bool write_through = false;
};

// The selected workarea's table, or null after reporting "No database in use" for `operation`.
Workarea* TableInUse(const char* operation);
// An index file name as SetIndexTo takes it: trimmed, "MDX" when it has no extension, the table's
// directory when it has no path; empty names the table's production index.
std::string IndexFileNameFor(const Workarea& area, const std::string& name);
// The workarea's index state, made on first use.
IndexState& IndexStateOf(Workarea& area);
// The selected workarea's index state when it has an open index, else null; nothing reported.
IndexState* OpenIndexState();

inline SemaphoreTable SemaphoreTableOf(Workarea& area) {
  return SemaphoreTable{area.dbf.file, area.dbf.file_name, area.exclusive};
}

// The selected workarea's read protection, of the span given (SetReadSemaphoreProc is the long one).
void SetReadProtection(bool on, ReadSpan span);

// Takes read protection for a scope; a brief one unless the reading may last.
class ReadProtection {
 public:
  explicit ReadProtection(ReadSpan span = ReadSpan::kBrief) : span_(span) { SetReadProtection(true, span_); }
  ~ReadProtection() { SetReadProtection(false, span_); }
  ReadProtection(const ReadProtection&) = delete;
  ReadProtection& operator=(const ReadProtection&) = delete;

 private:
  ReadSpan span_;
};

OpenTag* ControllingTag(IndexState& state);
// The record's key for the tag, into the tag's key maker buffer form (key length + zero byte).
void MakeRecordKey(Workarea& area, OpenTag& tag, uint8_t* key);
bool SatisfiesFor(OpenTag& tag);
// The key's characters up to its first zero byte, trailing blanks removed.
std::string KeyText(const uint8_t* key, uint16_t key_length);

// Re-reads the anchors and drops every cursor's path when another program changed the file.
void CatchUpWithOthers(IndexState& state);
// Positions the controlling order (only) or every tag on the current record.
void SyncIndex(Workarea& area, IndexState& state, bool all_tags);
// The workarea on the first record of the controlling order that the deleted-records setting
// shows, or at the end, read under protection. False when the index could not be read (the
// failure is in the error state).
bool PositionOnFirstVisible(Workarea& area);
// The controlling order's current key from the current record.
void TakeCurrentKey(Workarea& area, IndexState& state);
// Writes the table's held records, then the index writes held behind them, and takes out the
// keys of records that did not reach the table (svndx_maintain.cpp). Before anything but an
// append changes or closes the index file.
void WriteHeldKeys(Workarea& area, IndexState& state);
// The engine's entries for appending and rewriting records (svndx_maintain.cpp).
void InstallMaintenanceHooks(IndexHooks& hooks);

}  // namespace sorvel
