// codepage_unicode: ANSI (Windows-1252) text as UTF-8, the last step before text leaves the
// library for a terminal, a file or a window, and back for text that comes in.
#include "engine/codepage.h"

namespace sorvel {
namespace {

// The code points of 0x80 to 0x9F; the five bytes the page leaves undefined keep their own value.
constexpr char16_t kAnsiHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

// Classifies the lead byte, folds in its continuation bytes, then checks the finished value. The
// caller must keep `at` below text.size(), as text[at] is read unchecked. On failure `at` stays
// put, though `code` may already be overwritten.
bool NextCodePoint(std::string_view text, size_t& at, char32_t& code) {
  const auto lead = static_cast<uint8_t>(text[at]);
  const int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2
                                    : (lead & 0xF8) == 0xF0 ? 3 : -1;
  if (extra < 0 || at + extra >= text.size()) return false;
  // The mask keeps the lead's payload: 0x1F, 0x0F or 0x07 for one, two or three continuation
  // bytes. E2 82 AC gives 0x2, then 0x82, then 0x20AC.
  code = extra == 0 ? lead : lead & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    const auto next = static_cast<uint8_t>(text[at + i]);
    if ((next & 0xC0) != 0x80) return false;
    code = (code << 6) | (next & 0x3F);
  }
  // Smallest value each length may carry, by `extra`: C0 80 decodes to 0, below 0x80, and is
  // refused as overlong.
  constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  if (code < kLeast[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
  at += static_cast<size_t>(extra) + 1;
  return true;
}

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// `text` must not view `ansi`, which is cleared before reading. On false, `ansi` keeps the
// characters converted before the failure.
bool Utf8ToAnsi(std::string_view text, std::string& ansi) {
  ansi.clear();
  ansi.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    char32_t code = 0;
    if (!NextCodePoint(text, at, code)) return false;
    int byte = -1;
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
      byte = static_cast<int>(code);
    } else {
      // U+20AC sits at index 0 and becomes byte 0x80. U+0085 is refused, since that slot holds
      // U+2026.
      for (int i = 0; i < 32; ++i) {
        if (kAnsiHighControls[i] == code) byte = 0x80 + i;
      }
    }
    if (byte < 0) return false;
    ansi.push_back(static_cast<char>(byte));
  }
  return true;
}

std::string AnsiToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    // From 0xA0 up, byte and code point are equal, so only 0x80 to 0x9F need the table.
    AppendUtf8(out, byte >= 0x80 && byte < 0xA0 ? kAnsiHighControls[byte - 0x80] : byte);
  }
  return out;
}

}  // namespace sorvel
