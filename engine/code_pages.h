// code_pages: the character set a table's text is stored in. A table names it in its language
// driver byte (byte 29 of the prolog) or in a .cpg file beside it, whose text names the page
// ("UTF-8", "1252", "CP1251", "ISO-8859-1"); a caller may choose one outright. A table that
// declares nothing keeps the engine's default: OEM text (code page 850), or ANSI (Windows-1252)
// when the caller says so. Pages are named for iconv, which does every conversion beyond the
// engine's own OEM and ANSI tables (code_page_text.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sorvel {

struct CodePage {
  std::string name = "cp1252";        // as shown: "cp850", "cp1251", "utf-8", "iso-8859-1"
  std::string iconv_name = "CP1252";  // as iconv knows it

  bool operator==(const CodePage& other) const { return iconv_name == other.iconv_name; }
};

// The engine's own two pages.
const CodePage& OemCodePage();   // cp850
const CodePage& AnsiCodePage();  // cp1252

// The page a name stands for: "cp866", "CP-1251", "windows-1250", "1252", "88591", "ANSI 1251",
// "UTF-8" or any name iconv knows. Empty when iconv cannot convert it to and from UTF-8.
std::optional<CodePage> CodePageNamed(std::string_view name);

// The page of a language driver byte; empty for 0 and for bytes the list does not hold.
std::optional<CodePage> CodePageOfLanguageDriver(uint8_t language_driver);
// The language driver byte that names a page, or 0 when none does (UTF-8, ISO-8859-n).
uint8_t LanguageDriverOf(const CodePage& page);

// The .cpg file beside a table (its own name with the extension "cpg", in either case).
std::string CodePageFileOf(const std::string& table_file);
// Writes the .cpg file beside a table; false when it cannot be written.
bool WriteCodePageFile(const std::string& table_file, const CodePage& page);

// The character set of a table's text, in order: `choice` when not empty, the .cpg file beside the
// table, its language driver byte, else `fallback`. Empty, with the reason in `problem`, when the
// choice or the .cpg file names a set that cannot be converted: guessing then would garble text.
std::optional<CodePage> ResolveCodePage(const std::string& choice, const std::string& table_file,
                                        uint8_t language_driver, const CodePage& fallback,
                                        std::string& problem);

}  // namespace sorvel
