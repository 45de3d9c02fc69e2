// table_text: a table's text through its page, by way of the ANSI form for OEM tables.
#include "engine/table_text.h"

#include "engine/code_page_text.h"
#include "engine/codepage.h"

namespace sorvel {

// Converts between UTF-8 and a table's text, with the page picked here for all four converters:
// the OEM page when oem_codepage is set, else the table's own.
const CodePage& StoredPageOf(const DbfFile& dbf) {
  return dbf.oem_codepage ? OemCodePage() : dbf.codepage;
}

// An OEM table's text is ANSI in memory, so its bytes need kAnsiToOem to match the stored page.
std::string TableTextToUtf8(const DbfFile& dbf, std::string_view text) {
  return PageToUtf8(StoredPageOf(dbf), text, dbf.oem_codepage ? &kAnsiToOem : nullptr);
}

bool Utf8ToTableText(const DbfFile& dbf, std::string_view utf8, std::string& text,
                     std::string& lacking) {
  return Utf8ToPage(StoredPageOf(dbf), utf8, text, lacking,
                    dbf.oem_codepage ? &kOemToAnsi : nullptr);
}

// No mapping is passed, since these bytes are already in the stored page.
std::string StoredTextToUtf8(const DbfFile& dbf, std::string_view bytes) {
  return PageToUtf8(StoredPageOf(dbf), bytes);
}

bool Utf8ToStoredText(const DbfFile& dbf, std::string_view utf8, std::string& bytes,
                      std::string& lacking) {
  return Utf8ToPage(StoredPageOf(dbf), utf8, bytes, lacking);
}

}  // namespace sorvel
