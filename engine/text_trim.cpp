// text_trim: blanks and control characters off the ends of a text.
#include "engine/SvUtils.h"

namespace sorvel {
namespace {

// Trims bytes below 33 from either end of a text, leaving those inside alone. The unsigned cast
// keeps bytes from 0x80 up from comparing as negative and being trimmed.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) < 33; }

size_t FirstKept(const std::string& text) {
  size_t first = 0;
  while (first < text.size() && IsBlankOrControl(text[first])) ++first;
  return first;
}

size_t EndOfKept(const std::string& text) {
  size_t end = text.size();
  while (end > 0 && IsBlankOrControl(text[end - 1])) --end;
  return end;
}

}  // namespace

std::string TrimLeft(const std::string& text) { return text.substr(FirstKept(text)); }

std::string TrimRight(const std::string& text) { return text.substr(0, EndOfKept(text)); }

std::string TrimBlanksAndControls(const std::string& text) {
  size_t first = FirstKept(text);
  // For blanks alone EndOfKept is 0, and the subtraction below would wrap.
  if (first == text.size()) return {};
  return text.substr(first, EndOfKept(text) - first);
}

}  // namespace sorvel
