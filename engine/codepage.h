// codepage: the OEM and ANSI code pages of the table files' text. OEM is code page 850, ANSI is
// Windows-1252. Each conversion is one 256-entry table; the two tables are inverse permutations, so
// text survives a read and a write unchanged even where a character has no twin in the other page.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sorvel {

extern const std::array<uint8_t, 256> kOemToAnsi;
extern const std::array<uint8_t, 256> kAnsiToOem;

void OemToAnsiBytes(uint8_t* bytes, size_t length);
void AnsiToOemBytes(uint8_t* bytes, size_t length);

std::string OemToAnsiText(std::string text);
std::string AnsiToOemText(std::string text);

// ANSI text as UTF-8.
std::string AnsiToUtf8(std::string_view text);
// UTF-8 text as ANSI; false when it is not UTF-8 or holds a character the page does not have.
bool Utf8ToAnsi(std::string_view text, std::string& ansi);

// The next code point of UTF-8 `text` from `at`, which moves past it; false for a malformed
// sequence, an overlong form or a surrogate.
bool NextCodePoint(std::string_view text, size_t& at, char32_t& code);
void AppendUtf8(std::string& out, char32_t code);

}  // namespace sorvel
