// table_text: the text of an open table as UTF-8, for everything that leaves the library, and
// UTF-8 as the table's text for everything that comes in. A table of the OEM page holds its
// records as ANSI text in memory (they are converted on every read and write); every other table
// holds them as stored. Field names and raw records are always as stored.
#pragma once

#include <string>
#include <string_view>

#include "engine/svdbflow.h"

namespace sorvel {

// The page the table's bytes are stored in.
const CodePage& StoredPageOf(const DbfFile& dbf);

// Text as the records hold it in memory.
std::string TableTextToUtf8(const DbfFile& dbf, std::string_view text);
// False, with the character in `lacking` (code_page_text.h), when the table's page cannot hold it.
bool Utf8ToTableText(const DbfFile& dbf, std::string_view utf8, std::string& text,
                     std::string& lacking);

// Bytes as stored: field names, raw records.
std::string StoredTextToUtf8(const DbfFile& dbf, std::string_view bytes);
bool Utf8ToStoredText(const DbfFile& dbf, std::string_view utf8, std::string& bytes,
                      std::string& lacking);

}  // namespace sorvel
