// engine_call: the process-wide lock, the error switches and the workareas of the C++ interface.
#include "api/internal/engine_call.h"

#include <bitset>

#include "engine/dbf4.h"
#include "engine/lifecycle.h"
#include "engine/svcommon.h"

namespace sorvel::api {
namespace {

// Workareas handed to Tables; the engine does not know them as taken until a table is open.
std::bitset<kWorkareaCount + 1> reserved;

}  // namespace

std::recursive_mutex& EngineMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

EngineCall::EngineCall(int area)
    : lock_(EngineMutex()),
      previous_area_((EnsureStarted(), workareas.CurrentArea)),
      previous_check_(SetCheckErrors(true)),
      previous_raise_(SetRaiseErrors(true)) {
  error_state.ErrorCode = 0;
  error_state.PendingErrorCode = 0;
  if (area > 0) workareas.CurrentArea = static_cast<uint8_t>(area);
}

EngineCall::~EngineCall() {
  workareas.CurrentArea = previous_area_;
  SetRaiseErrors(previous_raise_);
  SetCheckErrors(previous_check_);
}

void ThrowEngineFailure(const char* raised_text) {
  const int code = error_state.ErrorCode != 0 ? error_state.ErrorCode : code::kInternalError;
  error_state.ErrorCode = 0;
  throw Error(code, raised_text);
}

void ThrowIfRecorded() {
  if (error_state.ErrorCode == 0) return;
  const int code = error_state.ErrorCode;
  std::string text = FullErrorText();
  if (text.empty()) text = ErrorText(static_cast<uint16_t>(code));
  error_state.ErrorCode = 0;
  throw Error(code, text);
}

void Fail(uint16_t code, const std::string& text) {
  throw Error(code, ErrorText(code) + "\r\n" + text);
}

int ReserveWorkarea() {
  // From the highest number down: programs using the procedural interface start at 1.
  for (int area = kWorkareaCount; area >= 1; --area) {
    if (!reserved[area] && !workareas.areas[area]) {
      reserved[area] = true;
      return area;
    }
  }
  Fail(code::kTooManyOpenFiles, "All " + std::to_string(kWorkareaCount) +
                                    " workareas are in use [sorvel::Table]");
}

void ReleaseWorkarea(int area) { reserved[area] = false; }

}  // namespace sorvel::api
