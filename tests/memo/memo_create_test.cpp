/*
 * Pins down what CreateMemofile leaves on disk: the exact header bytes, the memo file's name
 * derived from the table's, and the replacement of an older file. The results are read back as raw
 * bytes, not through the memo reader, so an error shared by writer and reader cannot hide.
 * Failures are read from the global error_state, which the fixture resets around each test.
 */
#include <gtest/gtest.h>

#include "engine/svcommon.h"
#include "memo/Memo.h"
#include "support/test_support.h"

namespace sorvel {
namespace {

class MemoCreateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetErrorState();
    error_state.CheckErrors = false;
  }
  void TearDown() override { test::ResetErrorState(); }
  test::TempDir dir;
};

TEST_F(MemoCreateTest, NewMemoFileIsItsHeader) {
  struct Case {
    const char* table;
    const char* memo;
    // Exactly 8 bytes are compared, so shorter names spell out their zero padding;
    // "alongtablename" keeps its first 8 letters.
    const char* stored_name;
  };
  const Case cases[] = {
      {"movie.dbf", "movie.dbt", "movie\0\0\0"},
      {"MOVIE.DBF", "MOVIE.DBT", "MOVIE\0\0\0"},
      {"alongtablename.dbf", "alongtablename.dbt", "alongtab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    CreateMemofile(dir.file(c.table), 0x8B, 512, "CreateMemofile()");
    ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
    test::Bytes expected = {1, 0, 0, 0, 0, 0, 0, 0};
    expected.insert(expected.end(), c.stored_name, c.stored_name + 8);
    // Bytes 16 to 23: the block size 512 is the little-endian pair 00 02 at offset 20. The whole
    // file is 24 bytes, yet its next free block is 1, since block 0 belongs to the header.
    const test::Bytes tail = {0, 0, 0x02, 0x01, 0x00, 0x02, 0, 0};
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(test::ReadFileBytes(dir.file(c.memo)), expected);
  }
}

TEST_F(MemoCreateTest, ReplacesAnExistingMemoFile) {
  test::WriteFileBytes(dir.file("movie.dbt"), test::Bytes(5000, 0x41));
  CreateMemofile(dir.file("movie.dbf"), 0x8B, 512, "CreateMemofile()");
  EXPECT_EQ(test::ReadFileBytes(dir.file("movie.dbt")).size(), 24u);
}

TEST_F(MemoCreateTest, MissingDirectoryReportsTheFileLayersCode) {
  const std::string table = dir.file("nowhere/movie.dbf");
  // A different caller name from the other tests shows that the bracketed part of the message
  // comes from this argument.
  CreateMemofile(table, 0x8B, 512, "CreateDbf()");
  EXPECT_EQ(error_state.ErrorCode, 2);
  EXPECT_EQ(error_state.ErrorMessage,
            "Cannot create memo file " + dir.file("nowhere/movie.dbt") + " [CreateDbf()]");
}

}  // namespace
}  // namespace sorvel
