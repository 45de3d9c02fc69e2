// Memo files of other dBase software read exactly, and memo files this library writes read by
// an independent reader.
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "engine/codepage.h"
#include "memo/Memo.h"
#include "memo_fixture.h"

namespace sorvel {
namespace {

using test::Bytes;
using test::MemoTest;

// The memo block number in the current record's field `name`.
int32_t MemoReference(const DbfFile& dbf, const std::string& name) {
  for (const FieldDescriptor& field : dbf.fields) {
    if (field.name != name) continue;
    // Copies the field's raw characters out of the record that GetDbfRecord last loaded, so that
    // call has to come first.
    const std::string text(dbf.record.begin() + field.offset,
                           dbf.record.begin() + field.offset + field.length);
    // The number is right-aligned and padded with blanks: "       213" gives 213, and a field of
    // blanks alone gives 0, the block number that means no memo. Other characters would make
    // std::stoi throw.
    const size_t digits = text.find_first_not_of(' ');
    return digits == std::string::npos ? 0 : std::stoi(text.substr(digits));
  }
  // ADD_FAILURE marks the test as failed but does not leave the function, so a misspelled name
  // still needs a return value.
  ADD_FAILURE() << "no field " << name;
  return 0;
}

// Adds a real table on disk to MemoTest, so that block numbers come from stored records and not
// from a builder.
class ForeignMemoTest : public MemoTest {
 protected:
  // Opens a fixture table read-only with its memo file.
  bool OpenFixture(const std::string& base) {
    const std::string folder = test::PublicFixtures();
    // False means only that the fixtures are absent, and callers then skip. An open that fails is
    // recorded by the EXPECT lines, and the function still returns true.
    if (folder.empty()) return false;
    // The memo file and the table take their open modes from separate settings, so both are set to
    // read-only here.
    test::memo_test_open_mode = kAccessRead | kShareDenyNone;
    file_settings.file_mode = kAccessRead | kShareDenyNone;
    table.file_name = folder + "/" + base + ".dbf";
    OpenDbf(table);
    // The mode was needed for OpenDbf alone. Going back to the defaults keeps it from reaching
    // code that runs later.
    file_settings = FileSettings{};
    EXPECT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
    MemoOpen(folder + "/" + base);
    EXPECT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
    return true;
  }
  void TearDown() override {
    MemoTest::TearDown();
    // A skipped test has never opened the table, hence the check before closing.
    if (table.file.IsOpen()) CloseDbf(table);
  }
};

TEST_F(ForeignMemoTest, Dbase3FixtureReadsAsItsRecordFilesSay) {
  if (!OpenFixture("dbase_83")) GTEST_SKIP() << "../shared/fixtures/public is absent";
  EXPECT_EQ(SelectedMemoFile()->kind, kMemoKindDbase3);
  // Records count from 1 and the YAML files from 0, so record 10 is compared with
  // dbase_83_record_9.yml.
  for (uint32_t record : {1u, 10u}) {
    SCOPED_TRACE(record);
    const YAML::Node expected = YAML::LoadFile(test::PublicFixtures() + "/dbase_83_record_" +
                                               std::to_string(record - 1) + ".yml");
    // Entry 11 of the YAML record holds the memo text that belongs to the field DESC.
    const std::string text = expected[11].as<std::string>();
    GetDbfRecord(table, record);
    const int32_t block = MemoReference(table, "DESC");
    // Stops here on an empty field, because block 0 would read as an empty memo and hide the real
    // cause.
    ASSERT_GT(block, 0);
    EXPECT_EQ(ReadMemo(block, false), text);
    EXPECT_EQ(ReadMemo(block, true), text) << "plain ASCII converts to itself";

    // The same text through the line table: lines end at CR LF.
    ASSERT_TRUE(GetMemo(block));
    // Only hard ends get their CR LF back. A line cut for its length ends in kNone and is joined
    // directly to the next piece, so the sum equals the memo as long as it holds no soft returns
    // and fits the line table.
    std::string joined;
    for (const MemoLine& line : MemoLines())
      joined += line.text + (line.end == MemoLineEnd::kHard ? "\r\n" : "");
    EXPECT_EQ(joined, text);
  }
}

TEST_F(ForeignMemoTest, TableWithoutItsMemoFileFailsToOpenIt) {
  const std::string folder = test::PublicFixtures();
  if (folder.empty()) GTEST_SKIP() << "../shared/fixtures/public is absent";
  // No table is opened: MemoOpen needs just the version byte in the header and the file name, so
  // the test sets both by hand.
  table.header[0] = kMemoKindDbase3;
  table.file_name = folder + "/dbase_83_missing_memo.dbf";
  MemoOpen(folder + "/dbase_83_missing_memo");
  EXPECT_EQ(error_state.ErrorCode, code::kFileNotFound);
  EXPECT_EQ(error_state.ErrorMessage,
            "Memo file not found: " + folder + "/dbase_83_missing_memo.dbt [USE]");
}

bool HaveIndependentReader() {
  // The import is tried in a real interpreter, and a zero exit status proves that the module is
  // there. The path test comes first, so the shell is not started without Python.
  return std::filesystem::exists("/usr/bin/python3") &&
         std::system("/usr/bin/python3 -c 'import dbfread' 2>/dev/null") == 0;
}

// The memo of every record as the independent reader sees it: its bytes (latin-1 is the
// identity), or nothing for no memo.
std::vector<std::optional<std::string>> IndependentMemos(const std::string& table,
                                                         const std::string& field) {
  // Prints one line for each record: "-" for None, else "x" and the bytes in hex. Hex keeps line
  // breaks inside a memo from splitting the output, and the "x" keeps an empty memo ("x") apart
  // from a missing one ("-").
  const std::string command =
      "/usr/bin/python3 -c \"import dbfread\n"
      "for r in dbfread.DBF('" + table + "', encoding='latin-1', char_decode_errors='strict'):\n"
      "  m = r['" + field + "']\n"
      "  print('-' if m is None else 'x' + m.encode('latin-1').hex())\"";
  std::vector<std::optional<std::string>> memos;
  FILE* out = popen(command.c_str(), "r");
  // An empty list is enough to report the failure, since the callers compare its size with the
  // number of records.
  if (!out) return memos;
  std::string line;
  for (int c; (c = std::fgetc(out)) != EOF;) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    if (line == "-") {
      // Adds an empty optional, which stands for no memo and not for an empty text.
      memos.emplace_back();
    } else {
      std::string bytes;
      // Starts behind the "x" and takes two digits at a time: "x6162" gives 0x61 at 1 and 0x62 at
      // 3, so "ab". A lone "x" gives an empty string.
      for (size_t i = 1; i + 1 < line.size(); i += 2)
        bytes += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
      memos.emplace_back(bytes);
    }
    line.clear();
  }
  // A Python error in the middle of the table ends in a nonzero status, so a list cut short does
  // not pass unnoticed.
  EXPECT_EQ(pclose(out), 0);
  return memos;
}

TEST_F(ForeignMemoTest, FoxProFixtureAgreesWithAnIndependentReader) {
  if (!HaveIndependentReader()) GTEST_SKIP() << "python3-dbfread is not installed";
  if (!OpenFixture("dbase_f5")) GTEST_SKIP() << "../shared/fixtures/public is absent";
  EXPECT_EQ(SelectedMemoFile()->kind, kMemoKindFoxPro);
  EXPECT_EQ(SelectedMemoFile()->block_size, 64);
  const auto theirs = IndependentMemos(table.file_name, "OBSE");
  // Has to hold before the loop, which indexes theirs by record - 1. dbfread iterates over records
  // not marked as deleted, so equal sizes also mean that the positions match.
  ASSERT_EQ(theirs.size(), table.record_count);
  size_t memos = 0;
  for (uint32_t record = 1; record <= table.record_count; ++record) {
    SCOPED_TRACE(record);
    GetDbfRecord(table, record);
    const int32_t block = MemoReference(table, "OBSE");
    const std::optional<std::string> ours = ReadMemo(block, false);
    // Checked before the comparison, because value_or("") would make a failed read look like an
    // empty memo.
    ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
    // The other reader gives an empty text for an empty memo.
    EXPECT_EQ(ours.value_or(""), theirs[record - 1].value_or(""));
    if (ours && !ours->empty()) ++memos;
  }
  // Counts the memos that hold text. Without it, two readers that both returned nothing would
  // agree.
  EXPECT_EQ(memos, 211u);
}

TEST_F(ForeignMemoTest, FoxProFixtureTextConvertsFromOem) {
  if (!OpenFixture("dbase_f5")) GTEST_SKIP() << "../shared/fixtures/public is absent";
  for (uint32_t record = 1; record <= table.record_count; ++record) {
    GetDbfRecord(table, record);
    const std::optional<std::string> oem = ReadMemo(MemoReference(table, "OBSE"), false);
    // Looks for the first memo with é as the OEM byte 0x82. Records without it say nothing about
    // the conversion.
    if (!oem || oem->find("jos\x82") == std::string::npos) continue;
    EXPECT_EQ(ReadMemo(MemoReference(table, "OBSE"), true), OemToAnsiText(*oem));
    // Compares with a fixed byte as well: the line before uses OemToAnsiText itself and would
    // still pass if that function changed nothing. In the ANSI code page é is 0xE9.
    EXPECT_NE(ReadMemo(MemoReference(table, "OBSE"), true)->find("jos\xE9"), std::string::npos);
    // One memo is enough. Leaving the loop without a match means nothing was tested, which counts
    // as a failure.
    return;
  }
  ADD_FAILURE() << "no memo with the OEM text jos\\x82";
}

// Memos this library wrote, in tables of each kind it appends to, read by the other reader.
TEST_F(MemoTest, IndependentReaderReadsTheMemosWeWrite) {
  if (!HaveIndependentReader()) GTEST_SKIP() << "python3-dbfread is not installed";
  std::string big(100000, ' ');
  // The pattern is 11 characters long, so the big memo has a CR LF in every full repeat and runs
  // over many blocks.
  for (size_t i = 0; i < big.size(); ++i) big[i] = "memo text\r\n"[i % 11];
  struct Case {
    const char* what;
    uint8_t kind;
    uint16_t block_size;
  };
  const Case cases[] = {{"dBase IV", kMemoKindDbase4, 512}, {"FoxPro", kMemoKindFoxPro, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The third text fills one block exactly with its 8-byte header: 504 + 8 = 512, or 56 + 8 =
    // 64. The last holds bytes above 0x7F, already in OEM form.
    const std::vector<std::string> texts = {
        "", "Line one\r\nLine two", std::string(c.block_size - 8, 'b'), big,
        AnsiToOemText("caf\xE9 cr\xE8me")};
    std::vector<int32_t> unused;
    const std::string base = c.kind == kMemoKindFoxPro ? "fox" : "four";
    OpenMemo(c.kind, c.kind == kMemoKindFoxPro ? test::FoxProFile(c.block_size, {}, &unused)
                                              : test::Dbase4File(c.block_size, {}, &unused),
             base);
    std::vector<std::string> records;
    for (const std::string& text : texts) {
      // With false the bytes are stored as they are, so the other reader must return exactly these
      // texts.
      const int32_t block = WriteMemo(text, false);
      ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
      // The empty text gets block 0, which a table stores as a blank field. Block 8 becomes nine
      // blanks and "8".
      std::string field = block == 0 ? "" : std::to_string(block);
      records.push_back(std::string(10 - field.size(), ' ') + field);
    }
    // Closes the memo file before another process reads it.
    MemoClose();
    // The table is written last, since its records need the block numbers. It shares the base name
    // with the memo file, which is how the reader finds that file.
    test::WriteFileBytes(dir.file(base + ".dbf"),
                         test::StandardTable(c.kind, {{"NOTES", 'M', 10}}, records));
    const auto theirs = IndependentMemos(dir.file(base + ".dbf"), "NOTES");
    ASSERT_EQ(theirs.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
      std::string text = theirs[i].value_or("");
      // That reader takes a dBase IV length field for the data alone and reads 8 bytes on.
      if (c.kind == kMemoKindDbase4 && text.size() == texts[i].size() + 8) text.resize(texts[i].size());
      // EXPECT_TRUE keeps a mismatch from printing 100000 bytes; the message gives only the two
      // sizes.
      EXPECT_TRUE(text == texts[i]) << i << ": " << text.size() << " bytes for " << texts[i].size();
    }
  }
}

}  // namespace
}  // namespace sorvel
