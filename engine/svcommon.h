// svcommon: the one error state of the process and the reporting of failures.
// Every operation of the engine, the memo files and the indexes records its failure here as a
// code and a message; depending on CheckErrors and RaiseErrors the failure is then only recorded,
// raised as ESorvelError, or shown to the user before the process ends.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace sorvel {

struct ErrorState {
  uint16_t ErrorCode = 0;         // latest failure; 0 means none
  std::string ErrorMessage;       // what failed, where, and the operation's name in brackets
  uint16_t PendingErrorCode = 0;  // code of the message not yet taken; read by FullErrorText
  bool CheckErrors = true;        // report each failure as it is recorded
  bool RaiseErrors = false;       // report by raising ESorvelError instead of halting
  bool ProgramHalted = false;     // set before a report ends the process; later reports do nothing
};

inline ErrorState error_state;

// The only exception type the library raises; it carries its message text and nothing else.
class ESorvelError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Shows a halting report to the user. The core's default writes it to standard error; a GUI
// installs a message box. The process ends after the reporter returns.
using HaltReporter = void (*)(const std::string& title, const std::string& text);
HaltReporter SetHaltReporter(HaltReporter reporter);  // returns the previous one

inline constexpr const char* kHaltTitle = "Program halted.";
inline constexpr size_t kHaltTextLimit = 255;

void SetError(uint16_t code, const std::string& message);
void ReportError();
void SetErrorOrRaise(uint16_t code, const std::string& message);

std::string ErrorText(uint16_t code);      // "Error # 212 (Request beyond range)"
std::string StandardErrorText(uint16_t code);
std::string TakeErrorMessage();
std::string FullErrorText();

bool SetCheckErrors(bool on);  // returns the previous value
bool SetRaiseErrors(bool on);  // returns the previous value

// Switches CheckErrors off for a scope and restores it, also when the scope is left by an exception.
class CheckErrorsOff {
 public:
  CheckErrorsOff() : previous_(SetCheckErrors(false)) {}
  ~CheckErrorsOff() { SetCheckErrors(previous_); }
  CheckErrorsOff(const CheckErrorsOff&) = delete;
  CheckErrorsOff& operator=(const CheckErrorsOff&) = delete;

 private:
  bool previous_;
};

// Error codes the engine and the file layer set themselves.
namespace code {
inline constexpr uint16_t kFileNotFound = 2;
inline constexpr uint16_t kPathNotFound = 3;
inline constexpr uint16_t kTooManyOpenFiles = 4;
inline constexpr uint16_t kAccessDenied = 5;
inline constexpr uint16_t kInvalidHandle = 6;
inline constexpr uint16_t kNotEnoughMemory = 8;
inline constexpr uint16_t kInvalidBlock = 9;
inline constexpr uint16_t kSharingViolation = 32;
inline constexpr uint16_t kLockViolation = 33;
inline constexpr uint16_t kDiskReadError = 100;
inline constexpr uint16_t kDiskWriteError = 101;
inline constexpr uint16_t kFileNotOpen = 103;
inline constexpr uint16_t kNotDbase = 210;
inline constexpr uint16_t kInvalidFieldType = 211;
inline constexpr uint16_t kBeyondRange = 212;
inline constexpr uint16_t kUnexpectedEof = 213;
inline constexpr uint16_t kNoDatabase = 215;
inline constexpr uint16_t kInsufficientMemory = 217;
inline constexpr uint16_t kInvalidParameter = 220;
inline constexpr uint16_t kCorruptedIndex = 222;
inline constexpr uint16_t kTableWithoutFields = 222;  // shares the code of a corrupted index
inline constexpr uint16_t kInternalError = 254;
inline constexpr uint16_t kInvalidSize = 266;
inline constexpr uint16_t kVirtualFilesMissing = 1101;
inline constexpr uint16_t kInvalidOperation = 1103;
inline constexpr uint16_t kRecordNotLocked = 1200;
}  // namespace code

}  // namespace sorvel
