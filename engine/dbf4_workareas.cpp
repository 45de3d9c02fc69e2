// dbf4_workareas: the table of 33 workareas, selecting one, closing them.
#include <exception>

#include "engine/dbf4_internal.h"
#include "engine/lifecycle.h"
#include "engine/svcommon.h"

namespace sorvel {

Workarea* NoAreaInUse(const char* operation) {
  EnsureStarted();
  SetError(code::kNoDatabase, std::string("No database in use [") + operation +
                                  "]  WorkArea = " + std::to_string(workareas.CurrentArea));
  return nullptr;
}

void Select(int n) {
  EnsureStarted();
  error_state.ErrorCode = 0;
  if (n >= 1 && n <= kWorkareaCount) {
    workareas.CurrentArea = static_cast<uint8_t>(n);
    return;
  }
  if (n == 0) {
    for (int i = 1; i <= kWorkareaCount; ++i) {
      if (!workareas.areas[i]) {
        workareas.CurrentArea = static_cast<uint8_t>(i);
        return;
      }
    }
    SetError(code::kInvalidParameter, "No free workarea available [Select(0)]");
    return;
  }
  SetError(code::kInvalidParameter,
           "Invalid workarea selected = [Select(" + std::to_string(n) + ")]");
}

uint8_t CurrentAreaNumber() { return workareas.CurrentArea; }


void CloseArea() {
  EnsureStarted();
  const uint8_t n = workareas.CurrentArea;
  Workarea* area = workareas.areas[n].get();
  if (!area) return;
  // The hooks act on the selected workarea, so it stays in the table until the last step;
  // whatever a step reports, the workarea ends up empty and freed.
  struct EmptyAtEnd {
    uint8_t n;
    ~EmptyAtEnd() { workareas.areas[n].reset(); }
  } empty_at_end{n};

  if (IndexOrdered()) CallIndex(index_hooks.IndexClose);
  area->swap.clear();
  if (area->dbf.has_memo && memo_hooks.MemoClose) memo_hooks.MemoClose();
  CloseTableFile(*area);
}

void CloseAllAreas() {
  EnsureStarted();
  // Every workarea is closed even when one of them reports; the first report goes on afterwards.
  std::exception_ptr first_failure;
  for (int n = 1; n <= kWorkareaCount; ++n) {
    workareas.CurrentArea = static_cast<uint8_t>(n);
    try {
      CloseArea();
    } catch (...) {
      if (!first_failure) first_failure = std::current_exception();
    }
  }
  workareas.CurrentArea = 1;
  if (first_failure) std::rethrow_exception(first_failure);
}

void StartDbf4() {
  index_hooks = IndexHooks{};
  memo_hooks = MemoHooks{};
  workareas.CurrentArea = 1;
}

void ShutdownDbf4() {
  // Nothing may escape a shutdown; a failure to close is recorded in the error state.
  try {
    CloseAllAreas();
  } catch (const ESorvelError&) {
  }
}

}  // namespace sorvel
