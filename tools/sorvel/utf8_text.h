// utf8_text: the tool's side of the code pages. Everything the tool reads from its command line
// and files and everything it prints is UTF-8; these turn it into the text of the table open in
// the selected workarea and back (engine/table_text.h does the work), field names included.
#pragma once

#include <string>
#include <string_view>

namespace sorvel::tool {

// Text as the selected workarea holds it, as UTF-8.
std::string Utf8Of(std::string_view table_text);
// UTF-8 as the selected workarea's text; false, with the character named in `lacking`, when the
// table's page cannot hold it.
bool TableTextOf(std::string_view utf8, std::string& table_text, std::string& lacking);
// The page of the selected workarea's table, as shown: "cp850", "utf-8".
std::string PageName();
// Why a text was refused, from what TableTextOf said: "holds \"€\" (U+20AC), which cp850 cannot
// hold", or "is not UTF-8".
std::string Refusal(const std::string& lacking);

// Bytes as the table stores them (field names, memo texts), as UTF-8, and back.
std::string StoredUtf8Of(std::string_view stored);
bool StoredTextOf(std::string_view utf8, std::string& stored, std::string& lacking);
// The number of the field of the selected workarea with that UTF-8 name, or 0.
int FieldNamed(const std::string& utf8_name);

// A name padded to ten characters for the listings, however many bytes each takes in UTF-8.
std::string PaddedName(std::string utf8_name);

}  // namespace sorvel::tool
