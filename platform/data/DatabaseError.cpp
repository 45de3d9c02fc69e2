// DatabaseError: raising the framework's errors and handing failures to the application.
#include "platform/data/DatabaseError.h"

#include <iostream>

namespace sorvel {

// Builds error texts, throws them as the framework's exceptions and gives caught failures a last
// stop. FormatText fills one %s per call, and a text without one comes back unchanged.
std::string FormatText(const char* text, const std::string& argument) {
  std::string result(text);
  const size_t at = result.find("%s");
  if (at != std::string::npos) result.replace(at, 2, argument);
  return result;
}

void DatabaseError(const char* text) { throw EDatabaseError(text); }

void DatabaseError(const char* text, const std::string& argument) {
  throw EDatabaseError(FormatText(text, argument));
}

void ConvertError(const char* text, const std::string& argument) {
  throw EConvertError(FormatText(text, argument));
}

void HandleException(std::exception_ptr failure) {
  if (!failure) return;
  // An installed handler receives every failure, EAbort included.
  if (exception_handling.HandleException) {
    exception_handling.HandleException(failure);
    return;
  }
  try {
    // EAbort must be caught first: it is a std::exception too and would otherwise be printed.
    std::rethrow_exception(failure);
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
  } catch (...) {
    std::cerr << "Unknown failure\n";
  }
}

}  // namespace sorvel
