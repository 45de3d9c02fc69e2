// The character set of a table: names, language driver bytes, .cpg files, what USE takes, and
// text of any page as UTF-8 and back.
#include <cstring>
#include <filesystem>

#include "engine/code_page_text.h"
#include "engine/code_pages.h"
#include "engine/codepage.h"
#include "engine/table_text.h"
#include "workarea_fixture.h"

namespace sorvel {
namespace {

using test::WorkareaTest;

// A missing page becomes a word, so that one table of cases can hold both the accepted names and
// the refusals.
std::string Shown(const std::optional<CodePage>& page) { return page ? page->name : "none"; }

TEST(CodePageNames, LanguageDriverBytesNameTheirPages) {
  struct Case {
    uint8_t byte;
    const char* page;
  };
  const Case cases[] = {
      {0x00, "none"},    {0x01, "cp437"},   {0x02, "cp850"},  {0x03, "cp1252"}, {0x57, "cp1252"},
      {0x58, "cp1252"},  {0x59, "cp1252"},  {0x64, "cp852"},  {0x65, "cp866"},  {0x66, "cp865"},
      {0x67, "cp861"},   {0x6A, "cp737"},   {0x6B, "cp857"},  {0x78, "cp950"},  {0x79, "cp949"},
      {0x7A, "cp936"},   {0x7B, "cp932"},   {0x7C, "cp874"},  {0x7D, "cp1255"}, {0x7E, "cp1256"},
      {0x96, "cp10007"}, {0xC8, "cp1250"},  {0xC9, "cp1251"}, {0xCA, "cp1254"}, {0xCB, "cp1253"},
      {0xCC, "cp1257"},  {0x26, "cp866"},   {0x1F, "cp852"},  {0x04, "cp10000"},
      {0x68, "none"},  // Kamenicky: no converter
      {0xFF, "none"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Shown(CodePageOfLanguageDriver(c.byte)), c.page) << int(c.byte);
  }
  // Every byte that names a page names one that converts, and a page is written with its first.
  for (int byte = 1; byte < 256; ++byte) {
    const std::optional<CodePage> page = CodePageOfLanguageDriver(static_cast<uint8_t>(byte));
    // Several bytes may share a page, so the round trip compares pages and not bytes: 0x57 gives
    // cp1252, which is written as 0x03, and 0x03 gives cp1252 again. A page without a byte of its
    // own would be written as 0x00 and read back as none, which fails the comparison.
    if (!page) continue;
    EXPECT_EQ(Shown(CodePageNamed(page->name)), page->name) << byte;
    EXPECT_EQ(CodePageOfLanguageDriver(LanguageDriverOf(*page)), page) << byte;
  }
  // UTF-8 and ISO-8859-1 have no language driver byte and are written as 0x00, the byte that
  // declares nothing. A table in one of them needs another way to say so, such as a .cpg file.
  const Case written[] = {{0x03, "cp1252"}, {0x02, "cp850"}, {0x64, "cp852"},
                          {0x65, "cp866"},  {0x00, "utf-8"}, {0x00, "iso-8859-1"}};
  for (const Case& c : written) {
    EXPECT_EQ(LanguageDriverOf(*CodePageNamed(c.page)), c.byte) << c.page;
  }
}

TEST(CodePageNames, TakeTheSpellingsOfCpgFilesAndRefuseTheRest) {
  // Case, hyphens, surrounding white space, a byte order mark and the prefixes of Windows, IBM,
  // ANSI and OEM names make no difference. A suffix in the style of iconv, such as //IGNORE, is
  // refused and not cut off, so a file cannot choose how conversion treats characters that do not
  // fit.
  const std::pair<const char*, const char*> cases[] = {
      {"UTF-8", "utf-8"},         {"utf8", "utf-8"},       {" UTF-8\r\n", "utf-8"},
      {"\xEF\xBB\xBFUTF-8", "utf-8"}, {"65001", "utf-8"},  {"1252", "cp1252"},
      {"CP1251", "cp1251"},       {"cp-866", "cp866"},     {"windows-1250", "cp1250"},
      {"IBM850", "cp850"},        {"IBM-866", "cp866"},
      {"ANSI 1251", "cp1251"},    {"OEM 866", "cp866"},    {"88591", "iso-8859-1"},
      {"ISO-8859-1", "iso-8859-1"}, {"KOI8-R", "koi8-r"},  {"10000", "cp10000"},
      {"", "none"},               {"klingon", "none"},     {"UTF-8//IGNORE", "none"},
      {"1252//TRANSLIT", "none"}, {"CP99999", "none"},     {"123456789", "none"},
      {"UTF-16", "none"},         {"IBM037", "none"},  // not ASCII: no page of a table
  };
  for (const auto& [name, page] : cases) EXPECT_EQ(Shown(CodePageNamed(name)), page) << name;
}

TEST(CodePageText, EverySingleByteGoesThereAndBack) {
  for (const char* name : {"cp437", "cp850", "cp852", "cp866", "cp1250", "cp1251", "cp1252",
                           "cp1253", "cp1257", "cp10007"}) {
    SCOPED_TRACE(name);
    const CodePage page = *CodePageNamed(name);
    for (int byte = 0; byte < 256; ++byte) {
      const std::string stored(1, static_cast<char>(byte));
      const std::string utf8 = PageToUtf8(page, stored);
      std::string back, lacking;
      // An undefined byte reads as U+FFFD, which none of these pages contains. Going back must
      // therefore fail, since any byte chosen for it would silently change the text.
      if (utf8 == "\xEF\xBF\xBD") {
        EXPECT_FALSE(Utf8ToPage(page, utf8, back, lacking)) << byte << " is undefined";
        continue;
      }
      ASSERT_TRUE(Utf8ToPage(page, utf8, back, lacking)) << byte << ": " << lacking;
      EXPECT_EQ(back, stored) << byte;
    }
  }
  const CodePage ansi = *CodePageNamed("cp1252");
  EXPECT_EQ(PageToUtf8(ansi, "\x80\x81"), AnsiToUtf8("\x80\x81")) << "as the ANSI tables have it";
  EXPECT_EQ(PageToUtf8(*CodePageNamed("cp1253"), "\xAA"), "\xEF\xBF\xBD");
}

TEST(CodePageText, ConvertsPagesOfSeveralBytes) {
  struct Case {
    const char* page;
    std::string stored;
    std::string utf8;
  };
  const Case cases[] = {
      {"utf-8", "Z\xC3\xBCrich", "Z\xC3\xBCrich"},
      {"cp932", "\x93\xFA\x96\x7B", "\xE6\x97\xA5\xE6\x9C\xAC"},  // 日本
      {"cp936", "\xD6\xD0\xCE\xC4", "\xE4\xB8\xAD\xE6\x96\x87"},  // 中文
  };
  // Lengths differ between the two forms: the two characters of the cp932 case take four bytes in
  // the table and six in UTF-8. The test goes both ways, so neither direction may work byte by
  // byte.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    const CodePage page = *CodePageNamed(c.page);
    EXPECT_EQ(PageToUtf8(page, c.stored), c.utf8);
    std::string back, lacking;
    ASSERT_TRUE(Utf8ToPage(page, c.utf8, back, lacking)) << lacking;
    EXPECT_EQ(back, c.stored);
  }
  // What cannot be read becomes U+FFFD, and the rest is still read.
  EXPECT_EQ(PageToUtf8(*CodePageNamed("utf-8"), "a\xFF" "b\xC3"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  // A lead byte with nothing after it yields one replacement character, and the letter before it
  // survives.
  EXPECT_EQ(PageToUtf8(*CodePageNamed("cp932"), "a\x93"), "a\xEF\xBF\xBD");
}

TEST(CodePageText, NamesTheCharacterAPageLacks) {
  struct Case {
    const char* page;
    std::string utf8;
    const char* lacking;
  };
  // The report quotes the first character that does not fit and adds its code point: E2 86 92
  // gives U+2192. The control character U+0080 is named by number alone, as it has no visible
  // form. Malformed input gets its own message, even when the page is UTF-8 itself: ED A0 80
  // encodes a surrogate, and F0 9F stops in the middle of a character.
  const Case cases[] = {
      {"cp850", "5 \xE2\x82\xAC", "\"\xE2\x82\xAC\" (U+20AC)"},
      {"cp1252", "\xE2\x86\x92", "\"\xE2\x86\x92\" (U+2192)"},
      {"cp866", "caf\xC3\xA9", "\"\xC3\xA9\" (U+00E9)"},
      {"cp932", "\xC4\x85", "\"\xC4\x85\" (U+0105)"},
      {"cp1252", "\xC2\x80", "(U+0080)"},
      {"cp850", "caf\xC3", "text that is not UTF-8"},
      {"utf-8", "\xED\xA0\x80", "text that is not UTF-8"},
      {"cp932", "\xF0\x9F", "text that is not UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    std::string stored, lacking;
    EXPECT_FALSE(Utf8ToPage(*CodePageNamed(c.page), c.utf8, stored, lacking));
    EXPECT_EQ(lacking, c.lacking);
  }
}

class TableCodePageTest : public WorkareaTest {
 protected:
  // Builds a valid table first and then patches byte 29, the language driver byte, so that a case
  // differs from the next in its declaration alone. The stored text ends in 0x82, which is e-acute
  // in cp850 but a low quotation mark in cp1252; what a test reads back thus shows whether a
  // conversion took place.
  std::string TableDeclaring(uint8_t language, const char* cpg = nullptr,
                             const std::string& cpg_name = "t.cpg") {
    const std::string table = Table("t.dbf", {{"CITY", 'C', 4}}, {"caf\x82"});
    test::Bytes bytes = test::ReadFileBytes(table);
    bytes[29] = language;
    test::WriteFileBytes(table, bytes);
    // The cases share one directory, so a .cpg file left by an earlier case would outrank the byte
    // under test. Both spellings are removed.
    std::filesystem::remove(dir.file("t.cpg"));
    std::filesystem::remove(dir.file("t.CPG"));
    if (cpg) test::WriteFileBytes(dir.file(cpg_name), test::Bytes(cpg, cpg + std::strlen(cpg)));
    return table;
  }
};

TEST_F(TableCodePageTest, UseTakesTheChoiceThenTheCpgFileThenTheByteThenTheDefault) {
  struct Case {
    const char* what;
    uint8_t language;
    const char* cpg;
    const char* choice;
    bool ansi_default;
    const char* page;
    std::string text;  // the record as the typed record holds it
  };
  const Case cases[] = {
      {"nothing declared: OEM, read as ANSI", 0x00, nullptr, "", false, "cp850", "caf\xE9"},
      {"nothing declared, ANSI asked for", 0x00, nullptr, "", true, "cp1252", "caf\x82"},
      {"OEM declared, ANSI asked for", 0x02, nullptr, "", true, "cp850", "caf\xE9"},
      {"Windows-ANSI declared", 0x57, nullptr, "", false, "cp1252", "caf\x82"},
      {"another page is held as stored", 0x65, nullptr, "", false, "cp866", "caf\x82"},
      {"an unknown byte keeps the default", 0x68, nullptr, "", false, "cp850", "caf\xE9"},
      {"a .cpg file outranks the byte", 0x65, "UTF-8\n", "", false, "utf-8", "caf\x82"},
      {"the choice outranks both", 0x65, "UTF-8", "cp850", false, "cp850", "caf\xE9"},
      {"an empty .cpg file says nothing", 0x65, " \n", "", false, "cp866", "caf\x82"},
  };
  // Follow the case where all three sources speak: the byte says cp866, the .cpg file says UTF-8
  // and the choice says cp850. The choice wins, so 0x82 is taken as OEM text and held in memory as
  // the ANSI e-acute 0xE9. Had cp866 or UTF-8 won, the byte would be held as stored.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string table = TableDeclaring(c.language, c.cpg);
    dbf4_settings.table_encoding = c.choice;
    dbf4_settings.table_is_ansi = c.ansi_default;
    USE(table);
    ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
    const DbfFile& dbf = CurrentWorkarea()->dbf;
    EXPECT_EQ(dbf.codepage.name, c.page);
    EXPECT_EQ(StoredPageOf(dbf).name, c.page);
    EXPECT_EQ(TypedText(1), c.text);
    CloseArea();
  }
  const std::string table = TableDeclaring(0x00, "1251", "t.CPG");
  USE(table);
  EXPECT_EQ(CurrentWorkarea()->dbf.codepage.name, "cp1251") << "the .cpg file in capitals";
}

TEST_F(TableCodePageTest, UnknownCharacterSetsFailTheUseAndLeaveTheAreaEmpty) {
  const std::string table = TableDeclaring(0x03, "EBCDIC-KLINGON");
  USE(table);
  EXPECT_EQ(error_state.ErrorCode, 220);
  // The message tells where the bad name was found: here the .cpg file with its path, below the
  // setting, which has no path to show.
  EXPECT_EQ(error_state.ErrorMessage,
            "Cannot read the text of " + table + ": " + dir.file("t.cpg") +
                " names an unknown character set \"EBCDIC-KLINGON\" [USE]");
  EXPECT_EQ(CurrentWorkarea(), nullptr);
  // Writing the table again without a .cpg file removes the one from above, so the second failure
  // can come from the setting alone.
  TableDeclaring(0x03);
  dbf4_settings.table_encoding = "klingon";
  USE(table);
  EXPECT_EQ(error_state.ErrorCode, 220);
  EXPECT_EQ(error_state.ErrorMessage, "Cannot read the text of " + table +
                                          ": unknown character set \"klingon\" [USE]");
  EXPECT_EQ(CurrentWorkarea(), nullptr);
}

TEST_F(TableCodePageTest, TableTextAndStoredTextComeOutAsUtf8) {
  // An OEM table holds ANSI text in memory; its box drawing is OEM's own and no ANSI mark.
  USE(TableDeclaring(0x02));
  const DbfFile& oem = CurrentWorkarea()->dbf;
  // 0xBC is a box corner in cp850 and has no equal in ANSI, yet it must survive the detour through
  // memory. The in-memory form is compared with OemToAnsiText and not with a fixed byte, while
  // StoredTextToUtf8 takes the byte as it lies on disk.
  EXPECT_EQ(TableTextToUtf8(oem, OemToAnsiText("\xBC")), "\xE2\x95\x9D");  // ╝
  EXPECT_EQ(StoredTextToUtf8(oem, "\xBC"), "\xE2\x95\x9D");
  std::string text, lacking;
  ASSERT_TRUE(Utf8ToTableText(oem, "\xE2\x95\x9D", text, lacking));
  EXPECT_EQ(text, OemToAnsiText("\xBC"));
  EXPECT_FALSE(Utf8ToTableText(oem, "\xE2\x82\xAC", text, lacking)) << "no euro sign in 850";
  USE(TableDeclaring(0x65));
  const DbfFile& cyrillic = CurrentWorkarea()->dbf;
  // Text of a cp866 table is held as stored, so six bytes go straight to six Cyrillic letters, two
  // UTF-8 bytes each.
  EXPECT_EQ(TableTextToUtf8(cyrillic, "\x8C\xAE\xE1\xAA\xA2\xA0"),
            "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0");  // Москва
  ASSERT_TRUE(Utf8ToTableText(cyrillic, "\xD0\xAF", text, lacking));  // Я
  EXPECT_EQ(text, "\x9F");
}

}  // namespace
}  // namespace sorvel
