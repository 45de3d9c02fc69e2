// Memos we write, rewrite and append in dBase IV and dBase III tables, read by other dBase
// software; and memos those programs append after ours, read by us.
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include "engine/dbf4.h"
#include "engine/lifecycle.h"
#include "engine/svcommon.h"
#include "independent_readers.h"
#include "memo/Memo.h"
#include "support/test_support.h"

namespace sorvel {
namespace {

using test::Reader;

std::string MemoText(size_t length, char seed) {
  std::string text(length, ' ');
  for (size_t i = 0; i < length; ++i) text[i] = "memo text, line\r\n"[(i + seed) % 17];
  if (!text.empty()) text.back() = seed;  // no reader may drop a trailing blank or line end
  return text;
}

struct TableKind {
  const char* what;
  const char* table;
  std::vector<Reader> readers;  // python-dbf writes and reads dBase III only
  Reader other_writer;
  bool dbase4_length_quirk = false;
};

class MemoInteropTest : public ::testing::Test {
 protected:
  // The table, empty: dBase IV made by us, dBase III by python-dbf.
  bool Create(const TableKind& kind) {
    table = dir.file(kind.table);
    if (std::string(kind.what) == "dBase IV") {
      return test::RunTool({"create", table, "name, C, 10, 0", "notes, M, 10, 0"}).status == 0;
    }
    return test::RunCommand("/usr/bin/python3 -c '\n"
                            "import sys, dbf\n"
                            "dbf.Table(sys.argv[1], \"name C(10); notes M\", dbf_type=\"db3\").close()' " +
                            table)
               .status == 0;
  }
  void Write(const std::vector<std::string>& command, const std::string& memo) {
    std::vector<std::string> arguments = command;
    arguments.insert(arguments.begin() + 1, table);
    const std::string file = dir.file("memo.txt");
    test::WriteFileBytes(file, test::Bytes(memo.begin(), memo.end()));
    arguments.push_back(memo.empty() ? "notes=" : "notes=@" + file);
    const test::ToolRun run = test::RunTool(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
  }
  std::vector<std::string> OurMemos() {
    const test::ToolRun run = test::RunTool({"dump", table, "--format", "json"});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> memos;
    for (const auto& record : nlohmann::json::parse(run.out)) {
      memos.push_back(record["NOTES"].is_null() ? "" : record["NOTES"].get<std::string>());
    }
    return memos;
  }
  void ExpectEveryReaderSees(const TableKind& kind, const std::vector<std::string>& expected) {
    for (Reader reader : kind.readers) {
      SCOPED_TRACE(test::ReaderName(reader));
      const test::MemosRead read = test::ReadMemos(reader, table, "NOTES");
      ASSERT_EQ(read.error, "");
      ASSERT_EQ(read.memos.size(), expected.size());
      for (size_t i = 0; i < expected.size(); ++i) {
        std::string memo = read.memos[i];
        // dbfread takes the dBase IV length field for the data alone and reads 8 bytes on.
        if (reader == Reader::kDbfread && kind.dbase4_length_quirk && memo.size() == expected[i].size() + 8) {
          memo.resize(expected[i].size());
        }
        EXPECT_TRUE(memo == expected[i])
            << "record " << i + 1 << ": " << memo.size() << " bytes for " << expected[i].size();
      }
    }
    EXPECT_EQ(OurMemos(), expected);
  }

  test::TempDir dir;
  std::string table;
};

TEST_F(MemoInteropTest, OtherProgramsReadOurMemosAndWeReadTheirs) {
  const TableKind kinds[] = {
      {"dBase IV", "four.dbf", {Reader::kDbfread, Reader::kPerlXBase}, Reader::kPerlXBase, true},
      {"dBase III", "three.dbf", {Reader::kDbfread, Reader::kPythonDbf, Reader::kPerlXBase}, Reader::kPythonDbf},
  };
  for (const TableKind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    bool installed = true;
    for (Reader reader : kind.readers) installed = installed && test::Installed(reader);
    if (!installed) {
      std::printf("skipped %s: a reader is not installed (./dev installs them)\n", kind.what);
      continue;
    }
    ASSERT_TRUE(Create(kind));
    std::vector<std::string> expected;
    for (size_t length : {0, 511, 512, 513, 100000}) {
      expected.push_back(MemoText(length, static_cast<char>('a' + expected.size())));
      ASSERT_NO_FATAL_FAILURE(Write({"append", "name=r" + std::to_string(expected.size())}, expected.back()));
    }
    // Rewritten memos move to the end of the file; the record follows them.
    expected[1] = MemoText(513, 'R');
    ASSERT_NO_FATAL_FAILURE(Write({"replace", "2"}, expected[1]));
    expected[4] = MemoText(1000, 'S');
    ASSERT_NO_FATAL_FAILURE(Write({"replace", "5"}, expected[4]));
    expected.push_back(MemoText(512, 'T'));
    ASSERT_NO_FATAL_FAILURE(Write({"append", "name=late"}, expected.back()));
    ASSERT_NO_FATAL_FAILURE(ExpectEveryReaderSees(kind, expected));

    // The other program appends where the memo file's header says; nothing of ours is lost, and
    // our next memo does not land on theirs.
    expected.push_back(MemoText(700, 'U'));
    ASSERT_TRUE(test::AppendTextAndMemo(kind.other_writer, table, "theirs", expected.back()));
    expected.push_back(MemoText(600, 'V'));
    ASSERT_NO_FATAL_FAILURE(Write({"append", "name=ours"}, expected.back()));
    expected.push_back(MemoText(300, 'W'));
    ASSERT_TRUE(test::AppendTextAndMemo(kind.other_writer, table, "theirs2", expected.back()));
    ASSERT_NO_FATAL_FAILURE(ExpectEveryReaderSees(kind, expected));
  }
}

// A batch appended in exclusive use, as an import would: the header our close leaves tells the
// other programs where to append, so their memos do not land on ours.
TEST_F(MemoInteropTest, MemosAppendedInExclusiveUseReadEverywhereAndTakeTheirAppends) {
  const TableKind kinds[] = {
      {"dBase IV", "four.dbf", {Reader::kDbfread, Reader::kPerlXBase}, Reader::kPerlXBase, true},
      {"dBase III", "three.dbf", {Reader::kDbfread, Reader::kPythonDbf, Reader::kPerlXBase}, Reader::kPythonDbf},
  };
  EnsureStarted();
  for (const TableKind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    bool installed = true;
    for (Reader reader : kind.readers) installed = installed && test::Installed(reader);
    if (!installed) {
      std::printf("skipped %s: a reader is not installed (./dev installs them)\n", kind.what);
      continue;
    }
    ASSERT_TRUE(Create(kind));
    test::ResetErrorState();
    error_state.CheckErrors = false;
    USE(table + " EXCLUSIVE");
    ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
    std::vector<std::string> expected;
    for (int n = 0; n < 300; ++n) {
      size_t length = n == 150 ? 100000 : static_cast<size_t>(1 + n * 389 % 1500);
      // XBase misses dBase III end bytes split over two blocks.
      if (length % 512 == 511) ++length;
      expected.push_back(MemoText(length, static_cast<char>('a' + n % 26)));
      ClearRecord();
      const int32_t block = WriteMemo(expected.back(), false);
      std::memcpy(FieldAddress(2), &block, sizeof block);
      APPEND();
      ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
    }
    CloseArea();
    ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
    test::ResetErrorState();
    ASSERT_NO_FATAL_FAILURE(ExpectEveryReaderSees(kind, expected));

    expected.push_back(MemoText(700, 'U'));
    ASSERT_TRUE(test::AppendTextAndMemo(kind.other_writer, table, "theirs", expected.back()));
    expected.push_back(MemoText(600, 'V'));
    ASSERT_NO_FATAL_FAILURE(Write({"append", "name=ours"}, expected.back()));
    ASSERT_NO_FATAL_FAILURE(ExpectEveryReaderSees(kind, expected));
  }
}

}  // namespace
}  // namespace sorvel
