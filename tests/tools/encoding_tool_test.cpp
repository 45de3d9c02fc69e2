// The tool on tables of many code pages: text and names come out as UTF-8 exactly as independent
// readers decode them, writes go in the table's page or are refused, searches take UTF-8.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "support/table_bytes.h"
#include "support/test_support.h"

namespace sorvel {
namespace {

using Json = nlohmann::json;

// An absolute path, so neither PATH nor an active virtual environment decides which interpreter
// runs. A module installed only for another Python counts as missing here.
constexpr const char* kPython = "/usr/bin/python3";

// dbfread's records as JSON: argv 1 the table, 2 the encoding ("" for what the table declares),
// 3 what to do with undecodable bytes.
constexpr const char* kDbfreadRecords = R"(
import dbfread, json, sys
table = dbfread.DBF(sys.argv[1], encoding=sys.argv[2] or None, char_decode_errors=sys.argv[3])
print(json.dumps([dict(r) for r in table], ensure_ascii=False, default=str))
)";

// python-dbf's character fields, trailing blanks removed.
constexpr const char* kPythonDbfRecords = R"(
import dbf, json, sys
table = dbf.Table(sys.argv[1])
table.open(dbf.READ_ONLY)
names = table.field_names
print(json.dumps([{n.upper(): r[n].rstrip() for n in names} for r in table], ensure_ascii=False))
)";

// The path is tested first, so no process is started where the interpreter is absent. The module
// is then really imported, which also turns down one that is installed but fails to load. Each
// call runs a new interpreter.
bool HavePython(const char* module) {
  return std::filesystem::exists(kPython) &&
         test::RunProgram(kPython, {"-c", std::string("import ") + module}).status == 0;
}

// With -c, Python puts "-c" itself in sys.argv[0], so the first of the arguments arrives as
// sys.argv[1], where the scripts look for the table.
Json ReadWithPython(const char* script, const std::vector<std::string>& arguments) {
  std::vector<std::string> all = {"-c", script};
  all.insert(all.end(), arguments.begin(), arguments.end());
  const test::ToolRun run = test::RunProgram(kPython, all);
  EXPECT_EQ(run.status, 0) << run.err;
  // A failed run has already been recorded as a test failure; the empty array lets the caller go
  // on to its comparison instead of throwing while parsing output that may be no JSON.
  return run.status == 0 ? Json::parse(run.out) : Json::array();
}

// The records of a JSON dump without the tool's own members.
Json DumpRecords(const std::vector<std::string>& arguments) {
  // The caller's arguments start with the table and may go on with options such as --encoding or
  // --order; the format is added last, so callers must not give one themselves.
  std::vector<std::string> all = {"dump"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  all.insert(all.end(), {"--format", "json"});
  const test::ToolRun run = test::RunTool(all);
  EXPECT_EQ(run.status, 0) << run.err;
  Json records = run.status == 0 ? Json::parse(run.out) : Json::array();
  // Outside readers know nothing of these two members, and the expected values leave them out, so
  // they must go before records are compared as whole objects.
  for (Json& record : records) {
    record.erase("_recno");
    record.erase("_deleted");
  }
  // Json compares objects by key and arrays by position: the order of records counts in the tests,
  // the order of fields within a record does not.
  return records;
}

// A table of C fields whose names and text are given as stored bytes; byte 29 names its page.
std::string ForeignTable(const test::TempDir& dir, const std::string& name, uint8_t language,
                         const std::vector<test::FieldSpec>& fields,
                         const std::vector<std::string>& records) {
  // The table is built first and byte 29 overwritten afterwards. Setting it changes only which
  // page is declared; the stored names and text stay the bytes the caller gave.
  test::Bytes bytes = test::StandardTable(0x03, fields, records);
  bytes[29] = language;
  test::WriteFileBytes(dir.file(name), bytes);
  return dir.file(name);
}

// The text goes out byte for byte, with no newline added or translated. The .cpg case ending in
// \r\n and the CSV with a UTF-8 euro sign rely on this.
void WriteText(const std::string& file, const std::string& text) {
  test::WriteFileBytes(file, test::Bytes(text.begin(), text.end()));
}

// Two checks back each other up: the expected JSON written out here, and what dbfread makes of the
// same file. A wrong expectation or a misreading in the tool shows up as a difference in at least
// one of them.
TEST(Encodings, ForeignTablesDumpAsDbfreadDecodesThem) {
  if (!HavePython("dbfread")) GTEST_SKIP() << "python3-dbfread is not installed";
  struct Case {
    const char* what;
    uint8_t language;
    const char* cpg;       // the .cpg file's text, or none
    const char* choice;    // --encoding, or none
    const char* decoding;  // what dbfread is told
    const char* errors;
    std::vector<test::FieldSpec> fields;
    // One string is a whole record, its fields laid end to end without separators. With widths 7
    // and 2, the bytes 8C AE E1 AA A2 A0 20 BC 20 are "Москва" and a blank, then "╝" and a blank.
    std::vector<std::string> records;
    Json expected;
  };
  // The bytes are chosen so that a wrong page shows: 0xBC is "╝" in cp850 and cp866 but "¼" in
  // cp1252. In the last case 0xFF can start no UTF-8 character and 0xC3 lacks its second byte, so
  // each becomes U+FFFD while the "(" after it survives. That literal is split after \xFF because
  // the "b" would otherwise be taken as a further hex digit; \x64 stands for "d" in the cp1250
  // case for the same reason.
  const Case cases[] = {
      {"Windows-ANSI by language byte 0x57", 0x57, nullptr, nullptr, "cp1252", "strict",
       {{"CITY", 'C', 10}},
       {"M\xE9xico", "\x8Cuvre \x80"},
       R"([{"CITY":"México"},{"CITY":"Œuvre €"}])"_json},
      {"Latin-1 named by a .cpg file", 0x00, "ISO-8859-1", nullptr, "latin-1", "strict",
       {{"CITY", 'C', 10}},
       {"M\xE9xico"},
       R"([{"CITY":"México"}])"_json},
      {"UTF-8 named by a .cpg file", 0x00, "UTF-8\r\n", nullptr, "utf-8", "strict",
       {{"CITY", 'C', 10}},
       {"Z\xC3\xBCrich", "\xE6\x97\xA5\xE6\x9C\xAC"},
       R"([{"CITY":"Zürich"},{"CITY":"日本"}])"_json},
      {"a .cpg file outranks the language byte", 0x65, "1251", nullptr, "cp1251", "strict",
       {{"\xC3\xCE\xD0\xCE\xC4", 'C', 6}},
       {"\xCA\xE8\xBF\xE2"},
       R"([{"ГОРОД":"Київ"}])"_json},
      {"cp866 with Cyrillic names and box drawing", 0x65, nullptr, nullptr, "cp866", "strict",
       {{"\x83\x8E\x90\x8E\x84", 'C', 7}, {"\x88\x8C\x9F", 'C', 2}},
       {"\x8C\xAE\xE1\xAA\xA2\xA0 \xBC "},
       R"([{"ГОРОД":"Москва","ИМЯ":"╝"}])"_json},
      {"cp1251 with Cyrillic names", 0xC9, nullptr, nullptr, "cp1251", "strict",
       {{"\xC3\xCE\xD0\xCE\xC4", 'C', 6}, {"\xC8\xCC\xDF", 'C', 6}},
       {"\xCA\xE8\xBF\xE2  \xCC\xEE\xF1\xEA\xE2\xE0"},
       R"([{"ГОРОД":"Київ","ИМЯ":"Москва"}])"_json},
      {"cp1250 by language byte 0xC8", 0xC8, nullptr, nullptr, "cp1250", "strict",
       {{"CITY", 'C', 6}},
       {"\xA3\xF3\x64\x9F"},
       R"([{"CITY":"Łódź"}])"_json},
      {"nothing declared: OEM 850, box drawing kept", 0x00, nullptr, nullptr, "cp850", "strict",
       {{"CITY", 'C', 8}},
       {"Z\x81rich \xBC"},
       R"([{"CITY":"Zürich ╝"}])"_json},
      {"--encoding outranks what the table says", 0x65, nullptr, "cp1251", "cp1251", "strict",
       {{"CITY", 'C', 6}},
       {"\xCA\xE8\xBF\xE2"},
       R"([{"CITY":"Київ"}])"_json},
      {"bytes that are not UTF-8 in a UTF-8 table", 0x00, "UTF-8", nullptr, "utf-8", "replace",
       {{"CITY", 'C', 6}},
       {"a\xFF" "b\xC3("},
       R"([{"CITY":"a\ufffdb\ufffd("}])"_json},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new directory for each case: all tables are called t.dbf, and a t.cpg left by an earlier
    // case would decide the page of the next one.
    test::TempDir dir;
    const std::string table = ForeignTable(dir, "t.dbf", c.language, c.fields, c.records);
    if (c.cpg) WriteText(dir.file("t.cpg"), c.cpg);
    std::vector<std::string> arguments = {table};
    if (c.choice) arguments.insert(arguments.end(), {"--encoding", c.choice});
    const Json ours = DumpRecords(arguments);
    EXPECT_EQ(ours, c.expected);
    // dbfread is told the encoding outright, so this compares the decoding alone; which page the
    // tool picked from .cpg file, language byte or option shows in the result it has to match.
    EXPECT_EQ(ours, ReadWithPython(kDbfreadRecords, {table, c.decoding, c.errors}));
  }
}

TEST(Encodings, PublicFixturesDumpAsDbfreadDecodesThem) {
  if (test::PublicFixtures().empty()) GTEST_SKIP() << "no public fixtures beside the project";
  if (!HavePython("dbfread")) GTEST_SKIP() << "python3-dbfread is not installed";
  // They declare no page, so their text is OEM 850.
  for (const char* name : {"dbase_03.dbf", "dbase_83.dbf", "dbase_f5.dbf"}) {
    SCOPED_TRACE(name);
    const std::string table = test::PublicFixtures() + "/" + name;
    const test::ToolRun info = test::RunTool({"info", table, "--json"});
    ASSERT_EQ(info.status, 0) << info.err;
    const Json described = Json::parse(info.out);
    EXPECT_EQ(described["encoding"], "cp850");
    const Json ours = DumpRecords({table});
    const Json theirs = ReadWithPython(kDbfreadRecords, {table, "cp850", "strict"});
    // This has to stop the test, not just note a failure: the loop below indexes theirs by the
    // record numbers of ours, and reading past the end of a const Json array is undefined.
    ASSERT_EQ(ours.size(), theirs.size());
    // Character fields and memo texts; a name that occurs twice is told apart differently.
    for (size_t r = 0; r < ours.size(); ++r) {
      for (const Json& field : described["fields"]) {
        const std::string field_name = field["name"];
        const std::string type = field["type"];
        // The contains test must come before theirs[r][field_name] is read, since looking up a
        // missing key in a const Json object is undefined. Fields of other types are passed over
        // because the two programs may write numbers and dates differently in JSON.
        if ((type != "C" && type != "M") || !theirs[r].contains(field_name)) continue;
        // Where dbfread has no memo text it gives null, and such a field is left uncompared.
        if (type == "M" && theirs[r][field_name].is_null()) continue;
        const Json expected = theirs[r][field_name];
        ASSERT_EQ(ours[r][field_name], expected) << "record " << r + 1 << " field " << field_name;
      }
    }
  }
}

// One table seen through info as JSON, info as text and a raw dump. Its single field has a name
// stored in cp866, so the name must be decoded as well as the page reported.
TEST(Encodings, InfoNamesThePageAndItsByte) {
  test::TempDir dir;
  const std::string table =
      ForeignTable(dir, "t.dbf", 0x65, {{"\x83\x8E\x90\x8E\x84", 'C', 7}}, {"x"});
  const test::ToolRun json = test::RunTool({"info", table, "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const Json described = Json::parse(json.out);
  EXPECT_EQ(described["encoding"], "cp866");
  EXPECT_EQ(described["language_driver"], 0x65);
  EXPECT_EQ(described["fields"][0]["name"], "ГОРОД");
  const test::ToolRun text = test::RunTool({"info", table});
  EXPECT_NE(text.out.find("encoding          cp866 (language driver 0x65)"), std::string::npos)
      << text.out;
  // The blanks are part of the check. "ГОРОД" is five characters but ten bytes in UTF-8; the six
  // blanks after it show that the column is padded by characters, since padding by bytes would
  // leave five fewer.
  EXPECT_NE(text.out.find("    ГОРОД      C   7"), std::string::npos) << text.out;
  const test::ToolRun raw = test::RunTool({"dump", table, "--raw"});
  // The raw dump keeps the field at its full width: "x" and six blanks make the 7 bytes of the
  // record.
  EXPECT_EQ(raw.out, "1   x      \n");
}

// The exit status tells the source of the bad name: 2 when it came from the command line, 3 when
// the table's own .cpg file holds it.
TEST(Encodings, UnknownCharacterSetsAreRefused) {
  test::TempDir dir;
  const std::string table = ForeignTable(dir, "t.dbf", 0x00, {{"CITY", 'C', 4}}, {"x"});
  const test::Bytes before = test::ReadFileBytes(table);
  struct Case {
    const char* what;
    const char* cpg;
    std::vector<std::string> arguments;
    int status;
    const char* error;
  };
  // "UTF-8//IGNORE" is there because iconv implementations such as glibc's accept that suffix and
  // then silently drop characters they cannot convert. The tool has to turn it down as a name
  // instead of passing it through.
  const Case cases[] = {
      {"an unknown --encoding", nullptr, {"dump", table, "--encoding", "klingon"}, 2,
       "unknown character set \"klingon\""},
      {"iconv options are no name", nullptr, {"dump", table, "--encoding", "UTF-8//IGNORE"}, 2,
       "unknown character set"},
      {"a .cpg file naming no known set", "EBCDIC-KLINGON", {"dump", table}, 3,
       "names an unknown character set \"EBCDIC-KLINGON\""},
      {"the same for info", "EBCDIC-KLINGON", {"info", table}, 3, "unknown character set"},
      {"and for a write", "EBCDIC-KLINGON", {"append", table, "city=x"}, 3,
       "unknown character set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one directory, so the .cpg file of the case before must go first. Removing a
    // file that does not exist is no error for std::filesystem::remove, which covers the first
    // round.
    std::filesystem::remove(dir.file("t.cpg"));
    if (c.cpg) WriteText(dir.file("t.cpg"), c.cpg);
    const test::ToolRun run = test::RunTool(c.arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    // Compared for the reading commands too, but it matters most for append: the unknown set must
    // be noticed before a record is written.
    EXPECT_EQ(test::ReadFileBytes(table), before);
  }
}

// The outside readers are optional one by one: a missing program leaves out its own comparison,
// while the checks through the tool itself still run.
TEST(Encodings, NewTablesReadBackInOtherPrograms) {
  test::TempDir dir;
  const std::string table = dir.file("places.dbf");
  ASSERT_EQ(test::RunTool({"create", table, "city, C, 20, 0"}).status, 0);
  EXPECT_EQ(test::ReadFileBytes(table)[29], 0x03) << "Windows-ANSI, as most programs assume";
  // "€" is the telling one: cp1252 has it at 0x80, but Latin-1 and cp850 have no such character,
  // so a table written in either of those could not hold the third city.
  for (const char* city : {"Zürich", "México", "€ 5"}) {
    const test::ToolRun run = test::RunTool({"append", table, std::string("city=") + city});
    ASSERT_EQ(run.status, 0) << run.err;
  }
  const Json expected = R"([{"CITY":"Zürich"},{"CITY":"México"},{"CITY":"€ 5"}])"_json;
  EXPECT_EQ(DumpRecords({table}), expected);
  if (HavePython("dbfread")) {
    // The empty encoding becomes None in the script, so dbfread has to find the page from the
    // table. That tests the declared byte 29 together with the text.
    EXPECT_EQ(ReadWithPython(kDbfreadRecords, {table, "", "strict"}), expected);
  }
  if (HavePython("dbf")) {
    EXPECT_EQ(ReadWithPython(kPythonDbfRecords, {table}), expected);
  }
  if (std::filesystem::exists("/usr/bin/ogrinfo")) {
    // The table is named places in the query because OGR names a layer after its file. Exactly one
    // of the three records may match, which needs the stored "ü" to be read as the same character
    // as the one in the query.
    const test::ToolRun gis = test::RunProgram(
        "/usr/bin/ogrinfo",
        {"-ro", "-q", "-sql", "SELECT COUNT(*) AS N FROM places WHERE CITY='Zürich'", table});
    EXPECT_NE(gis.out.find("N (Integer) = 1"), std::string::npos) << gis.out << gis.err;
    const test::ToolRun all = test::RunProgram("/usr/bin/ogrinfo", {"-ro", "-q", "-al", table});
    EXPECT_NE(all.out.find("CITY (String) = € 5"), std::string::npos) << all.out << all.err;
  }
}

TEST(Encodings, CreateWritesThePageItIsGiven) {
  test::TempDir dir;
  struct Case {
    const char* what;
    std::vector<std::string> options;
    int language;           // byte 29, or -1 when the create is refused
    const char* cpg;        // the .cpg file written, or none
    // Empty where no such text can be stored: when the create is refused, and for cp866, which has
    // no "ü".
    std::string city;       // "Zürich" as stored
  };
  // UTF-8 leaves byte 29 at 0x00, so only the .cpg file can say what the text is. That is why the
  // create without --cpg is refused, while cp850 does without one because 0x02 names it.
  const Case cases[] = {
      {"OEM", {"--encoding", "cp850"}, 0x02, nullptr, "Z\x81rich"},
      {"Cyrillic DOS with its .cpg", {"--encoding", "cp866", "--cpg"}, 0x65, "866\n", ""},
      {"UTF-8 needs a .cpg file", {"--encoding", "utf-8"}, -1, nullptr, ""},
      {"UTF-8", {"--encoding", "utf-8", "--cpg"}, 0x00, "UTF-8\n", "Z\xC3\xBCrich"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The case's description serves as the file name, which keeps tables and .cpg files of
    // different cases apart in the shared directory.
    const std::string table = dir.file(std::string(c.what) + ".dbf");
    const std::string cpg = dir.file(std::string(c.what) + ".cpg");
    std::vector<std::string> create = {"create", table, "city, C, 10, 0"};
    create.insert(create.end(), c.options.begin(), c.options.end());
    const test::ToolRun made = test::RunTool(create);
    if (c.language < 0) {
      EXPECT_EQ(made.status, 2);
      EXPECT_NE(made.err.find("give --cpg"), std::string::npos) << made.err;
      // The refusal has to come before the file is made, so no table without a known page is left
      // behind.
      EXPECT_FALSE(std::filesystem::exists(table));
      continue;
    }
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(test::ReadFileBytes(table)[29], c.language);
    if (c.cpg) {
      const test::Bytes text = test::ReadFileBytes(cpg);
      EXPECT_EQ(std::string(text.begin(), text.end()), c.cpg);
    } else {
      EXPECT_FALSE(std::filesystem::exists(cpg));
    }
    const test::ToolRun appended = test::RunTool({"append", table, "city=Zürich"});
    // The refused create has already left the loop, so here an empty city means the cp866 table,
    // whose append must fail.
    if (c.city.empty()) {
      EXPECT_EQ(appended.status, 2) << "cp866 has no ü";
      EXPECT_NE(appended.err.find("\"ü\" (U+00FC), which cp866 cannot hold"), std::string::npos)
          << appended.err;
      continue;
    }
    ASSERT_EQ(appended.status, 0) << appended.err;
    const test::Bytes bytes = test::ReadFileBytes(table);
    // The file ends with the one record's 10 field bytes and the 0x1A end mark, so the field
    // starts 11 bytes before the end. Only the text's own length is compared: 6 bytes for cp850, 7
    // for UTF-8, where "ü" takes two.
    EXPECT_EQ(std::string(bytes.end() - 11, bytes.end() - 11 + c.city.size()), c.city);
    EXPECT_EQ(DumpRecords({table}), R"([{"CITY":"Zürich"}])"_json);
    if (std::filesystem::exists("/usr/bin/ogrinfo")) {
      const test::ToolRun gis = test::RunProgram("/usr/bin/ogrinfo", {"-ro", "-q", "-al", table});
      EXPECT_NE(gis.out.find("CITY (String) = Zürich"), std::string::npos) << gis.out << gis.err;
    }
  }
}

TEST(Encodings, WritesRefuseWhatThePageCannotHold) {
  test::TempDir dir;
  const std::string table = dir.file("oem.dbf");
  ASSERT_EQ(test::RunTool({"create", table, "city, C, 10, 0", "notes, M, 10, 0",
                           "--encoding", "cp850"}).status, 0);
  ASSERT_EQ(test::RunTool({"append", table, "city=Zürich"}).status, 0);
  WriteText(dir.file("rows.csv"), "city\nBern\n5 \xE2\x82\xAC\n");
  const test::Bytes before = test::ReadFileBytes(table);
  // The memo file is watched separately: a refused memo text that had already been stored there
  // would leave the table unchanged and still make the .dbt file grow.
  const test::Bytes memo_before = test::ReadFileBytes(dir.file("oem.dbt"));
  struct Case {
    std::vector<std::string> arguments;
    const char* error;
  };
  // The first three hold good UTF-8 that cp850 has no character for; the last is a lone lead byte,
  // which is no UTF-8 at all and gets its own message.
  const Case cases[] = {
      {{"append", table, "city=5 €"}, "text for CITY (C 10) holds \"€\" (U+20AC), which cp850"},
      {{"replace", table, "1", "city=€"}, "\"€\" (U+20AC)"},
      {{"append", table, "notes=5 €"}, "memo text for NOTES (M 10) holds \"€\" (U+20AC)"},
      {{"append", table, "city=\xC3"}, "text for CITY (C 10) is not UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments.back());
    const test::ToolRun run = test::RunTool(c.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    EXPECT_EQ(test::ReadFileBytes(table), before);
    EXPECT_EQ(test::ReadFileBytes(dir.file("oem.dbt")), memo_before);
  }
  // An import is all or none: the row the page cannot hold takes Bern back too.
  const test::ToolRun import = test::RunTool({"import", table, dir.file("rows.csv")});
  EXPECT_EQ(import.status, 2);
  EXPECT_NE(import.err.find("line 3: text for CITY (C 10) holds \"€\""), std::string::npos)
      << import.err;
  EXPECT_EQ(test::ReadFileBytes(table), before);
  EXPECT_EQ(DumpRecords({table}), R"([{"CITY":"Zürich","NOTES":null}])"_json);
  const test::ToolRun kept_going = test::RunTool({"import", table, dir.file("rows.csv"), "--keep-going"});
  // With --keep-going the good row stays, but the status is still 2, so a caller can tell that a
  // row was left out.
  EXPECT_EQ(kept_going.status, 2);
  EXPECT_NE(kept_going.err.find("line 3: text for CITY (C 10) holds \"€\""), std::string::npos)
      << kept_going.err;
  EXPECT_EQ(DumpRecords({table}), R"([{"CITY":"Zürich","NOTES":null},
                                      {"CITY":"Bern","NOTES":null}])"_json);
}

TEST(Encodings, WritesUseNamesAndTextOfTheTablesPage) {
  if (!HavePython("dbfread")) GTEST_SKIP() << "python3-dbfread is not installed";
  test::TempDir dir;
  const std::string table = ForeignTable(dir, "t.dbf", 0xC9, {{"\xC3\xCE\xD0\xCE\xC4", 'C', 8}},
                                         {"\xCA\xE8\xBF\xE2"});
  test::ToolRun run = test::RunTool({"append", table, "ГОРОД=Москва"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The name is given in lower case and must still find the field "ГОРОД", so matching names has
  // to fold case for Cyrillic letters, not just for ASCII. Record 1 changes from "Київ" to
  // "Львів".
  run = test::RunTool({"replace", table, "1", "город=Львів"});
  ASSERT_EQ(run.status, 0) << run.err;
  const Json expected = R"([{"ГОРОД":"Львів"},{"ГОРОД":"Москва"}])"_json;
  EXPECT_EQ(DumpRecords({table}), expected);
  EXPECT_EQ(ReadWithPython(kDbfreadRecords, {table, "cp1251", "strict"}), expected);
  run = test::RunTool({"append", table, "ГОРОД=Zürich"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("\"ü\" (U+00FC), which cp1251 cannot hold"), std::string::npos)
      << run.err;
}

TEST(Encodings, SearchesTakeUtf8AndKeysKeepTheTablesBytes) {
  test::TempDir dir;
  // Я а р in cp866 are 0x9F 0xA0 0xE0; read as OEM 850 and made ANSI they would sort р Я а.
  const std::string table = ForeignTable(dir, "t.dbf", 0x65, {{"CITY", 'C', 6}},
                                         {"\xE0", "\xA0", "\x9F", "\x8C\xAE\xE1\xAA\xA2\xA0"});
  ASSERT_EQ(test::RunTool({"index", table, "CITY,F,F,CITY", ""}).status, 0);
  const test::ToolRun check = test::RunTool({"check", table});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  // Key order is the order of the stored bytes: 0x8C, 0x9F, 0xA0, 0xE0, which is records 4, 3, 2,
  // 1, the reverse of the order they were written in.
  EXPECT_EQ(DumpRecords({table, "--order", "CITY"}),
            R"([{"CITY":"Москва"},{"CITY":"Я"},{"CITY":"а"},{"CITY":"р"}])"_json);
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* out;
  };
  // A character the page lacks is treated in two ways. As a search value for find or locate it can
  // match no record, so the answer is "not found": status 1 and no output. Inside an expression it
  // is an error with status 2. The "╝" case shows the field's full width: "а" is followed by five
  // blanks before the added character.
  const Case cases[] = {
      {{"find", table, "CITY", "Москва"}, 0, "4\n"},
      {{"find", table, "CITY", "а", "--exact"}, 0, "2\n"},
      {{"find", table, "CITY", "€"}, 1, ""},
      {{"locate", table, "CITY", "Москва"}, 0, "4\n"},
      {{"locate", table, "CITY", "р"}, 0, "1\n"},
      {{"locate", table, "CITY", "€"}, 1, ""},
      {{"eval", table, "CITY = \"р\"", "--recno", "1"}, 0, "L .T.\n"},
      {{"eval", table, "CITY + \"╝\"", "--recno", "2"}, 0, "C а     ╝\n"},
      {{"eval", table, "CITY = \"€\""}, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments[2] + " " + c.arguments.back());
    const test::ToolRun run = test::RunTool(c.arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
  const test::ToolRun tags = test::RunTool({"tags", table});
  EXPECT_NE(tags.out.find("CITY"), std::string::npos) << tags.out;
}

TEST(Encodings, TheEverydayCommandsReadAndWriteInTheTablesPage) {
  test::TempDir dir;
  const std::string table = dir.file("oem.dbf");
  ASSERT_EQ(test::RunTool({"create", table, "city, C, 10, 0", "notes, M, 10, 0", "--encoding", "cp850"}).status, 0);
  for (const char* city : {"city=Zürich", "city=Bern", "city=Zürich"}) {
    ASSERT_EQ(test::RunTool({"append", table, city}).status, 0);
  }
  // The expression holds an "é", so it too must be turned into the table's page. All three records
  // satisfy it, Bern included, since "Be" is not "Bé".
  ASSERT_EQ(test::RunTool({"index", table, "CITY,F,F,CITY", "CITY <> \"Bé\""}).status, 0);
  // The comparison with = is satisfied when the field begins with the shorter text, so "Zü" counts
  // both records of Zürich.
  EXPECT_EQ(test::RunTool({"count", table, "--for", "CITY = \"Zü\""}).out, "2\n");
  EXPECT_EQ(DumpRecords({table, "--for", "CITY = \"Zü\"", "--fields", "city", "--limit", "1"}),
            R"([{"CITY":"Zürich"}])"_json);
  // Without a limit to the first match, the search by prefix lists records 1 and 3; Bern is record
  // 2.
  EXPECT_EQ(test::RunTool({"find", table, "CITY", "Zü", "--all"}).out, "1\n3\n");
  const test::ToolRun refused = test::RunTool({"count", table, "--for", "CITY = \"€\""});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("cp850 cannot hold \"€\" (U+20AC) in the expression"), std::string::npos) << refused.err;

  // Rewrites keep the page: the text reads the same and byte 29 still names cp850.
  ASSERT_EQ(test::RunTool({"delete", table, "2"}).status, 0);
  ASSERT_EQ(test::RunTool({"pack", table}).status, 0);
  const test::ToolRun altered = test::RunTool({"alter", table, "--resize", "city, C, 12, 0"});
  ASSERT_EQ(altered.status, 0) << altered.err;
  EXPECT_EQ(test::ReadFileBytes(table)[29], 0x02);
  EXPECT_EQ(DumpRecords({table}), R"([{"CITY":"Zürich","NOTES":null},{"CITY":"Zürich","NOTES":null}])"_json);
  // After the pack and the wider field, the index is rebuilt before it is checked; the two entries
  // stand for the two records left once Bern is gone.
  ASSERT_EQ(test::RunTool({"reindex", table, "city"}).status, 0);
  const test::ToolRun check = test::RunTool({"check", table});
  EXPECT_EQ(check.out, "table: 2 records, ok\nCITY: 2 entries, ok\n") << check.err;

  // A page only a .cpg file names is kept by a rewrite too.
  const std::string utf8 = dir.file("utf8.dbf");
  ASSERT_EQ(test::RunTool({"create", utf8, "city, C, 10, 0", "--encoding", "utf-8", "--cpg"}).status, 0);
  ASSERT_EQ(test::RunTool({"append", utf8, "city=Zürich"}).status, 0);
  // Here byte 29 is 0x00 and cannot help: if the rewrite lost the .cpg file, the two bytes of "ü"
  // would be read in another page and the next two checks would fail. The added field is blank in
  // the existing record.
  ASSERT_EQ(test::RunTool({"alter", utf8, "--add", "zip, C, 5, 0"}).status, 0);
  EXPECT_EQ(DumpRecords({utf8}), R"([{"CITY":"Zürich","ZIP":""}])"_json);
  EXPECT_EQ(test::RunTool({"count", utf8, "--for", "CITY = \"Zürich\""}).out, "1\n");
}

}  // namespace
}  // namespace sorvel
