// code_pages: page names, the language driver bytes and the .cpg file.
#include "engine/code_pages.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>

#include "engine/SvUtils.h"
#include "engine/file_names.h"

namespace sorvel {
namespace {

struct LanguageDriver {
  uint8_t byte;
  uint16_t page;
};

// The published language driver bytes whose page iconv converts. A page named by several bytes is
// written with the first of them, so the general entries come before the national ones.
constexpr LanguageDriver kLanguageDrivers[] = {
    {0x01, 437},   {0x02, 850},   {0x03, 1252},  {0x57, 1252},  {0x58, 1252},  {0x59, 1252},
    {0x64, 852},   {0x65, 866},   {0x66, 865},   {0x67, 861},   {0x6A, 737},   {0x6B, 857},
    {0x6C, 863},   {0x78, 950},   {0x79, 949},   {0x7A, 936},   {0x7B, 932},   {0x7C, 874},
    {0x7D, 1255},  {0x7E, 1256},  {0x96, 10007}, {0xC8, 1250},  {0xC9, 1251},  {0xCA, 1254},
    {0xCB, 1253},  {0xCC, 1257},
    // National variants of the DOS pages, the Macintosh pages and the Asian ANSI/OEM bytes.
    {0x04, 10000}, {0x08, 865},   {0x09, 437},   {0x0A, 850},   {0x0B, 437},   {0x0D, 437},
    {0x0E, 850},   {0x0F, 437},   {0x10, 850},   {0x11, 437},   {0x12, 850},   {0x13, 932},
    {0x14, 850},   {0x15, 437},   {0x16, 850},   {0x17, 865},   {0x18, 437},   {0x19, 437},
    {0x1A, 850},   {0x1B, 437},   {0x1C, 863},   {0x1D, 850},   {0x1F, 852},   {0x22, 852},
    {0x23, 852},   {0x24, 860},   {0x25, 850},   {0x26, 866},   {0x37, 850},   {0x40, 852},
    {0x4D, 936},   {0x4E, 949},   {0x4F, 950},   {0x50, 874},   {0x86, 737},   {0x87, 852},
    {0x88, 857},   {0x97, 10029},
};

// Windows page numbers that iconv knows by another name.
struct PageAlias {
  uint16_t page;
  const char* iconv_name;
};
constexpr PageAlias kPageAliases[] = {{10000, "MACINTOSH"}, {10029, "MAC-CENTRALEUROPE"}};

constexpr const char* kUtf8 = "UTF-8";
constexpr uint16_t kUtf8Page = 65001;
constexpr size_t kCodePageFileLimit = 256;  // a .cpg file holds one short name

bool IsNumber(std::string_view text) { return !text.empty() && AllDigits(text); }

// Blanks, line ends and a byte order mark around the name go; letters become capitals.
std::string Normalised(std::string_view name) {
  if (name.starts_with("\xEF\xBB\xBF")) name.remove_prefix(3);
  std::string text = TrimBlanksAndControls(std::string(name));
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Only plain names reach iconv: a suffix such as "//IGNORE" would drop or alter characters.
bool PlainName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' ||
           c == ':';
  });
}

std::optional<CodePage> NumberedPage(const std::string& written) {
  if (written.size() > 5) return std::nullopt;
  const int number = std::stoi(written);
  const std::string digits = std::to_string(number);
  if (number == kUtf8Page) return CodePage{"utf-8", kUtf8};
  for (const PageAlias& alias : kPageAliases) {
    if (alias.page == number) return CodePage{"cp" + digits, alias.iconv_name};
  }
  return CodePage{"cp" + digits, "CP" + digits};
}

// The page a normalised name stands for, before iconv is asked about it.
std::optional<CodePage> Spelled(std::string text) {
  for (const char* prefix : {"ANSI ", "OEM "}) {
    if (text.starts_with(prefix)) text = TrimBlanksAndControls(text.substr(std::strlen(prefix)));
  }
  if (IsNumber(text)) {
    // "88591" is how some programs write ISO-8859-1.
    if (text.size() > 4 && text.starts_with("8859")) {
      const std::string part = text.substr(4);
      return CodePage{"iso-8859-" + part, "ISO-8859-" + part};
    }
    return NumberedPage(text);
  }
  if (text == "UTF8" || text == kUtf8) return CodePage{"utf-8", kUtf8};
  for (const char* prefix : {"CP-", "CP_", "CP", "WINDOWS-", "WINDOWS_", "IBM-", "IBM"}) {
    if (text.starts_with(prefix) && IsNumber(text.substr(std::strlen(prefix)))) {
      return NumberedPage(text.substr(std::strlen(prefix)));
    }
  }
  if (!PlainName(text)) return std::nullopt;
  std::string shown = text;
  for (char& c : shown) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return CodePage{shown, text};
}

// Whether iconv converts the page both ways and keeps ASCII as it is: a table's blanks, digits and
// names are ASCII in every page a table can be in, so UTF-16 or EBCDIC cannot be one.
bool IconvConverts(const std::string& iconv_name) {
  iconv_t back = iconv_open(kUtf8, iconv_name.c_str());
  if (back == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(back);
  iconv_t converter = iconv_open(iconv_name.c_str(), kUtf8);
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  std::string ascii = " 09AZaz.,*";
  char out[64];
  char* in_at = ascii.data();
  char* out_at = out;
  size_t in_left = ascii.size(), out_left = sizeof out;
  const size_t result = iconv(converter, &in_at, &in_left, &out_at, &out_left);
  iconv(converter, nullptr, nullptr, &out_at, &out_left);
  iconv_close(converter);
  return result != static_cast<size_t>(-1) && std::string(out, out_at) == ascii;
}

// The text of the .cpg file beside the table, or empty when there is none.
std::string CodePageFileText(const std::string& table_file) {
  std::ifstream in(CodePageFileOf(table_file), std::ios::binary);
  if (!in) return "";
  std::string text(kCodePageFileLimit, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  return text;
}

}  // namespace

const CodePage& OemCodePage() {
  static const CodePage page{"cp850", "CP850"};
  return page;
}

const CodePage& AnsiCodePage() {
  static const CodePage page{"cp1252", "CP1252"};
  return page;
}

std::optional<CodePage> CodePageNamed(std::string_view name) {
  const std::string text = Normalised(name);
  if (text.empty()) return std::nullopt;
  std::optional<CodePage> page = Spelled(text);
  if (!page || !PlainName(page->iconv_name) || !IconvConverts(page->iconv_name)) {
    return std::nullopt;
  }
  return page;
}

std::optional<CodePage> CodePageOfLanguageDriver(uint8_t language_driver) {
  for (const LanguageDriver& driver : kLanguageDrivers) {
    if (driver.byte == language_driver) return NumberedPage(std::to_string(driver.page));
  }
  return std::nullopt;
}

uint8_t LanguageDriverOf(const CodePage& page) {
  for (const LanguageDriver& driver : kLanguageDrivers) {
    if (NumberedPage(std::to_string(driver.page)) == page) return driver.byte;
  }
  return 0;
}

std::string CodePageFileOf(const std::string& table_file) {
  for (const char* extension : {"cpg", "CPG"}) {
    const std::string name = ChangeExtension(table_file, extension);
    if (FileExists(name)) return name;
  }
  return ChangeExtension(table_file, ExtensionInCaseOf(table_file, "CPG"));
}

bool WriteCodePageFile(const std::string& table_file, const CodePage& page) {
  // Other programs read the page's number ("1252"), or "UTF-8".
  std::string text = page.iconv_name;
  if (page.name.starts_with("cp") && IsNumber(page.name.substr(2))) text = page.name.substr(2);
  std::ofstream out(CodePageFileOf(table_file), std::ios::binary | std::ios::trunc);
  out << text << "\n";
  out.close();
  return !out.fail();
}

std::optional<CodePage> ResolveCodePage(const std::string& choice, const std::string& table_file,
                                        uint8_t language_driver, const CodePage& fallback,
                                        std::string& problem) {
  problem.clear();
  if (!choice.empty()) {
    std::optional<CodePage> page = CodePageNamed(choice);
    if (!page) problem = "unknown character set \"" + choice + "\"";
    return page;
  }
  const std::string declared = CodePageFileText(table_file);
  if (!Normalised(declared).empty()) {
    std::optional<CodePage> page = CodePageNamed(declared);
    if (!page) {
      problem = CodePageFileOf(table_file) + " names an unknown character set \"" +
                TrimBlanksAndControls(declared) + "\"";
    }
    return page;
  }
  if (std::optional<CodePage> page = CodePageOfLanguageDriver(language_driver)) return page;
  return fallback;
}

}  // namespace sorvel
