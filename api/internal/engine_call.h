// engine_call: how the C++ interface enters the engine. The engine's state (workareas, error
// state, settings) is per process, so every call holds one process-wide lock, selects the
// table's workarea, has failures raised instead of halting the process, and leaves as an Error
// with the engine's code and full text. The selected workarea and the error switches are put back
// afterwards, so code using the procedural interface on the same thread is not disturbed.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "api/table.h"

namespace sorvel::api {

std::recursive_mutex& EngineMutex();

// Holds the engine for one call of the interface on workarea `area` (0: none selected).
class EngineCall {
 public:
  explicit EngineCall(int area);
  ~EngineCall();
  EngineCall(const EngineCall&) = delete;
  EngineCall& operator=(const EngineCall&) = delete;

 private:
  std::lock_guard<std::recursive_mutex> lock_;
  uint8_t previous_area_;
  bool previous_check_;
  bool previous_raise_;
};

// Runs `body` inside an EngineCall; an engine failure, raised or only recorded, leaves as Error.
[[noreturn]] void ThrowEngineFailure(const char* raised_text);
void ThrowIfRecorded();

template <class Body>
auto Call(int area, Body&& body) {
  EngineCall call(area);
  try {
    if constexpr (std::is_void_v<decltype(body())>) {
      body();
      ThrowIfRecorded();
    } else {
      auto result = body();
      ThrowIfRecorded();
      return result;
    }
  } catch (const Error&) {
    throw;
  } catch (const std::runtime_error& raised) {
    ThrowEngineFailure(raised.what());
  }
}

// A failure of this layer, with the engine's code for its kind.
[[noreturn]] void Fail(uint16_t code, const std::string& text);

// A workarea no table and no other Table uses, reserved until Release; throws when all are taken.
int ReserveWorkarea();
void ReleaseWorkarea(int area);

}  // namespace sorvel::api
