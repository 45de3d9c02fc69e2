// DatabaseError: the framework's exceptions and its texts.
//   EDatabaseError: a dataset or field request that cannot be carried out.
//   EConvertError: a text or value that cannot be converted (a date, a number).
//   EAbort: a silent stop, raised when an error event chose to abort; nobody shows it.
// Failures inside the framework's own notifications can be passed to the application's exception
// handler, which a user-interface layer installs.
#pragma once

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

namespace sorvel {

class EDatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class EAbort : public std::runtime_error {
 public:
  EAbort() : std::runtime_error("Operation aborted") {}
};

// Texts; %s stands for the one argument.
inline constexpr const char* kTextNotEditing = "Dataset not in edit or insert mode";
inline constexpr const char* kTextFieldReadOnly = "Field '%s' cannot be modified";
inline constexpr const char* kTextInvalidFieldSize = "Invalid field size";
inline constexpr const char* kTextDataSetClosed =
    "Cannot perform this operation on a closed dataset";
inline constexpr const char* kTextDataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr const char* kTextDataSetEmpty =
    "Cannot perform this operation on an empty dataset";
inline constexpr const char* kTextDataSetReadOnly = "Cannot modify a read-only dataset";
inline constexpr const char* kTextFieldNotFound = "Field '%s' not found";
inline constexpr const char* kTextDuplicateField = "Duplicate field name '%s'";
inline constexpr const char* kTextFieldTypeMismatch = "Type mismatch for field '%s'";
inline constexpr const char* kTextFieldAccess = "Cannot access field '%s' as type %s";
inline constexpr const char* kTextFieldRange = "Value out of range for field '%s'";
inline constexpr const char* kTextFieldRequired = "Field '%s' must have a value";
inline constexpr const char* kTextKeyCountMismatch =
    "Number of key values does not match the fields '%s'";
inline constexpr const char* kTextRecordNotFound = "Record not found";
inline constexpr const char* kTextNoBlobStream = "Field '%s' has no blob stream";
inline constexpr const char* kTextInvalidInteger = "'%s' is not a valid integer value";
inline constexpr const char* kTextInvalidFloat = "'%s' is not a valid floating point value";
inline constexpr const char* kTextInvalidBoolean = "'%s' is not a valid boolean value";
inline constexpr const char* kTextInvalidDate = "'%s' is not a valid date";
inline constexpr const char* kTextDateEncode = "Invalid argument to date encode";
inline constexpr const char* kTextDateRange = "Date value out of range";

// The text with its first %s replaced by the argument.
std::string FormatText(const char* text, const std::string& argument);

[[noreturn]] void DatabaseError(const char* text);
[[noreturn]] void DatabaseError(const char* text, const std::string& argument);
[[noreturn]] void ConvertError(const char* text, const std::string& argument);

// The application's handler for a failure that must not travel further (it shows the message).
// Without one the message goes to standard error. EAbort is never shown.
struct ExceptionHandling {
  std::function<void(std::exception_ptr)> HandleException;
};

inline ExceptionHandling exception_handling;

void HandleException(std::exception_ptr failure);

}  // namespace sorvel
