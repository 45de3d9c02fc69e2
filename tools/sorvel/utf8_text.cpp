// utf8_text: the selected workarea's text and names as UTF-8.
#include "tools/sorvel/utf8_text.h"

#include <algorithm>

#include "engine/code_page_text.h"
#include "engine/dbf4.h"
#include "engine/table_text.h"

namespace sorvel::tool {

// Converts text between UTF-8 and the page of the current workarea's table by handing its dbf to
// the engine's converters. The workarea is looked up anew on each call, so selecting another one
// changes the result. When a conversion to the table fails, Refusal turns what it left in lacking
// into words.
std::string Utf8Of(std::string_view table_text) {
  return TableTextToUtf8(CurrentWorkarea()->dbf, table_text);
}

bool TableTextOf(std::string_view utf8, std::string& table_text, std::string& lacking) {
  return Utf8ToTableText(CurrentWorkarea()->dbf, utf8, table_text, lacking);
}

std::string PageName() { return StoredPageOf(CurrentWorkarea()->dbf).name; }

std::string Refusal(const std::string& lacking) {
  if (lacking == kNotUtf8) return "is not UTF-8";
  return "holds " + lacking + ", which " + PageName() + " cannot hold";
}

std::string StoredUtf8Of(std::string_view stored) {
  return StoredTextToUtf8(CurrentWorkarea()->dbf, stored);
}

bool StoredTextOf(std::string_view utf8, std::string& stored, std::string& lacking) {
  return Utf8ToStoredText(CurrentWorkarea()->dbf, utf8, stored, lacking);
}

int FieldNamed(const std::string& utf8_name) {
  std::string stored, lacking;
  if (!StoredTextOf(utf8_name, stored, lacking)) return 0;
  // The limit applies to the stored bytes, not to the longer UTF-8 form.
  if (stored.empty() || stored.size() > kFieldNameLimit) return 0;
  return FieldNo(stored);
}

std::string PaddedName(std::string utf8_name) {
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): "GRÖSSE" takes 7 bytes but
  // counts as 6, so it gets 4 blanks.
  const auto characters = static_cast<size_t>(
      std::count_if(utf8_name.begin(), utf8_name.end(),
                    [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
  if (characters < kFieldNameLimit) utf8_name.append(kFieldNameLimit - characters, ' ');
  return utf8_name;
}

}  // namespace sorvel::tool
