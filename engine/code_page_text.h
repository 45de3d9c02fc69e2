// code_page_text: text in any code page as UTF-8 and back, by iconv. For a single-byte page iconv
// fills a table per direction once; UTF-8 and the double-byte East Asian pages go through iconv
// call by call. A byte the page leaves undefined comes out as U+FFFD, except 0x80 to 0x9F, which
// keep their own code point as the ANSI page's do, so that such text goes back unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/code_pages.h"

namespace sorvel {

// A byte map (such as the ANSI-to-OEM table) turns text into the page's bytes on the way in and
// back on the way out, without a copy between.
using ByteMap = std::array<uint8_t, 256>;

// What `lacking` says of input that is not UTF-8 at all.
inline constexpr std::string_view kNotUtf8 = "text that is not UTF-8";

std::string PageToUtf8(const CodePage& page, std::string_view bytes,
                       const ByteMap* before = nullptr);
// UTF-8 as text of the page. False when `utf8` is not UTF-8 or holds a character the page
// lacks; `lacking` then names it, as "\"€\" (U+20AC)", or says "text that is not UTF-8".
bool Utf8ToPage(const CodePage& page, std::string_view utf8, std::string& bytes,
                std::string& lacking, const ByteMap* after = nullptr);

}  // namespace sorvel
