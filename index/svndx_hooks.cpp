// svndx_hooks: the entries the engine calls, the semaphore of the selected workarea, and the
// module's start-up and shutdown.
#include <cstring>

#include "engine/svcommon.h"
#include "index/index_state.h"

namespace sorvel {
namespace {

// The highest workarea number HandleSemafore accepts: 34 passes, 35 is reported as out of range.
constexpr int kMaxSemaphoreArea = 34;

// The walking entries absorb a raised report and give 0; the error state keeps it.
template <uint32_t (*Walk)()>
uint32_t Absorbing() {
  try {
    return Walk();
  } catch (const ESorvelError&) {
    return 0;
  }
}

bool IndexOrderActive() { return OpenIndexState() != nullptr; }

// Null when no index is open or no tag controls. The end-of-file and start-of-file tests below
// then fall back on the table's own flags, and the two setters do nothing.
mdx::TagOrder* ControllingOrder() {
  IndexState* state = OpenIndexState();
  OpenTag* tag = state ? ControllingTag(*state) : nullptr;
  return tag ? tag->order.get() : nullptr;
}

// Without an index or a workarea the answer is true, so a loop that walks until the end stops at
// once.
bool IndexAtEof() {
  IndexState* state = OpenIndexState();
  Workarea* area = CurrentWorkarea();
  if (!state || !area) return true;
  mdx::TagOrder* order = ControllingOrder();
  // The condition groups as (natural order or no controlling order): either one selects the
  // table's flag, and only otherwise does the order's flag count.
  return state->natural_order || !order ? area->dbf.eof : order->eof;
}

bool IndexAtBof() {
  IndexState* state = OpenIndexState();
  Workarea* area = CurrentWorkarea();
  if (!state || !area) return true;
  mdx::TagOrder* order = ControllingOrder();
  return state->natural_order || !order ? area->dbf.bof : order->bof;
}

void IndexSetEof() {
  if (mdx::TagOrder* order = ControllingOrder()) mdx::GoToEnd(*order);
}

// Only raises the flag and leaves the order where it stands, whereas IndexSetEof goes through
// GoToEnd.
void IndexSetBof() {
  if (mdx::TagOrder* order = ControllingOrder()) order->bof = true;
}

void IndexSyncToRecord() {
  IndexState* state = OpenIndexState();
  Workarea* area = CurrentWorkarea();
  if (state && area && !state->natural_order) SyncIndex(*area, *state, false);
}

// Unlike IndexSyncToRecord, this also runs in natural order.
void IndexAfterMove() {
  IndexState* state = OpenIndexState();
  Workarea* area = CurrentWorkarea();
  if (state && area) TakeCurrentKey(*area, *state);
}

void IndexClose() { CloseIndex(); }

// The engine's read protection spans one ordered move.
void BriefReadProtection(bool on) { SetReadProtection(on, ReadSpan::kBrief); }

}  // namespace

void HandleSemafore(SemaphoreOp op) {
  const uint8_t number = CurrentAreaNumber();
  if (number > kMaxSemaphoreArea) {
    // The report may return instead of raising, so the return after it is what keeps the operation
    // from running.
    SetErrorOrRaise(code::kInternalError, "Work area [" + std::to_string(number) + "] out of range. [HandleSemafore]");
    return;
  }
  Workarea* area = CurrentWorkarea();
  if (!area) return;
  IndexStateOf(*area).semaphore.Handle(op, SemaphoreTableOf(*area));
}

void SetReadSemaphoreProc(bool on) { SetReadProtection(on, ReadSpan::kLong); }

// The span tells a caller's lasting protection, kLong from SetReadSemaphoreProc, from the engine's
// kBrief for one move.
void SetReadProtection(bool on, ReadSpan span) {
  if (Workarea* area = CurrentWorkarea()) {
    IndexStateOf(*area).semaphore.SetReadSemaphoreProc(on, SemaphoreTableOf(*area), span);
  }
}

void SetLockSemaphoreProc(bool on) {
  if (Workarea* area = CurrentWorkarea()) {
    IndexStateOf(*area).semaphore.SetLockSemaphoreProc(on, SemaphoreTableOf(*area));
  }
}

std::string SemaphoreFileName() {
  Workarea* area = CurrentWorkarea();
  return area ? SemaphoreFileNameFor(area->dbf.file_name) : "";
}

// Only the four walking entries are wrapped in Absorbing; an ESorvelError raised in another hook
// reaches the engine. `present` is set last, once every hook is in place.
void IndexInit() {
  IndexHooks& hooks = index_hooks;
  hooks.IndexOrderActive = IndexOrderActive;
  hooks.IndexSyncToRecord = IndexSyncToRecord;
  hooks.IndexNextRecord = Absorbing<_FindNextRec>;
  hooks.IndexPriorRecord = Absorbing<_FindPriorRec>;
  hooks.IndexFirstRecord = Absorbing<FindFirstRec>;
  hooks.IndexLastRecord = Absorbing<FindLastRec>;
  hooks.IndexAtEof = IndexAtEof;
  hooks.IndexAtBof = IndexAtBof;
  hooks.IndexAfterMove = IndexAfterMove;
  hooks.IndexSetBof = IndexSetBof;
  hooks.IndexSetEof = IndexSetEof;
  hooks.IndexClose = IndexClose;
  InstallMaintenanceHooks(hooks);
  hooks.IndexReadSemaphore = BriefReadProtection;
  hooks.IndexLockSemaphore = SetLockSemaphoreProc;
  hooks.present = true;
}

// CloseIndex takes no argument and works on the selected workarea, so each area with index state
// is selected in turn. A raised report leaves the later areas unclosed.
void ShutdownIndex() {
  const uint8_t previous = CurrentAreaNumber();
  try {
    for (int n = 1; n <= kWorkareaCount; ++n) {
      if (!workareas.areas[n] || !workareas.areas[n]->index_state) continue;
      workareas.CurrentArea = static_cast<uint8_t>(n);
      CloseIndex();
    }
  } catch (const ESorvelError&) {
    // A report stops the sequence.
  }
  // Placed after the catch so that the caller's selection returns on both paths.
  workareas.CurrentArea = previous;
}

}  // namespace sorvel
