// resources: the program's string and bitmap resources, found by name. Texts are kept in the OEM
// code page, as the library's resource texts are written, and handed out in ANSI. The indicator
// bitmaps are drawn here in code.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/ui/bitmaps.h"

namespace sorvel {

class EResNotFound : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Names of the library's own string resources.
namespace res {
inline constexpr const char* kDeleteRecordQuestion = "SDeleteRecordQuestion";
inline constexpr const char* kRestoreRecordQuestion = "SRestoreRecordQuestion";
inline constexpr const char* kTooManyColumns = "STooManyColumns";
inline constexpr const char* kLockFailed = "SLockFailed";
inline constexpr const char* kCouldNotCreate = "SCouldNotCreate";
inline constexpr const char* kTrueText = "STrueText";
inline constexpr const char* kFalseText = "SFalseText";
inline constexpr const char* kProgressCaption = "SProgressCaption";
// The platform navigator's own question, asked on datasets that are not the library's.
inline constexpr const char* kNavigatorDeleteQuestion = "SNavigatorDeleteQuestion";
}  // namespace res

// The text of a string resource, converted to ANSI; EResNotFound when there is none.
std::string LoadResString(const std::string& name);
// Adds or replaces a string resource (text in OEM), for layers that bring their own.
void RegisterResString(const std::string& name, const std::string& oem_text);

// The indicator images, 6 x 11 pixels, black on white (white is meant to be transparent).
inline constexpr const char* kArrowBitmap = "SVGARROW";
inline constexpr const char* kEditBitmap = "SVEDIT";
inline constexpr const char* kInsertBitmap = "SVINSERT";
inline constexpr int kIndicatorWidth = 6;
inline constexpr int kIndicatorHeight = 11;

// A bitmap resource by name (case-insensitive, as resource names are); EResNotFound otherwise.
TBitmap LoadBitmapResource(const std::string& name);

}  // namespace sorvel
