// Arbitrary bytes as a .cpg file's text, as text of a page and as UTF-8 for a page: a name gives a
// page that converts or none, every text comes out as UTF-8, and what a page takes back is what
// it gave.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/code_page_text.h"
#include "engine/code_pages.h"
#include "engine/codepage.h"

namespace {

using namespace sorvel;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

bool IsUtf8(std::string_view text) {
  char32_t code = 0;
  for (size_t at = 0; at < text.size();) {
    if (!NextCodePoint(text, at, code)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const char* const kPages[] = {"cp850", "cp1252", "cp866", "cp1253", "utf-8", "cp932", "cp950"};
  const CodePage page = *CodePageNamed(kPages[data[0] % std::size(kPages)]);
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  if (std::optional<CodePage> named = CodePageNamed(bytes)) {
    Require(CodePageNamed(named->name).has_value());
  }
  const std::string utf8 = PageToUtf8(page, bytes);
  Require(IsUtf8(utf8));
  std::string back, again, lacking;
  if (Utf8ToPage(page, utf8, back, lacking)) {
    Require(PageToUtf8(page, back) == utf8);
  }
  if (Utf8ToPage(page, bytes, again, lacking)) {
    Require(IsUtf8(bytes));
    Require(PageToUtf8(page, again) == bytes || page.name == "cp932" || page.name == "cp950");
  } else {
    Require(!lacking.empty());
  }
  return 0;
}
