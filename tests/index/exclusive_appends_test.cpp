// Appends to a table used exclusively with three open tags: the trees they leave read, after a
// close, as a fresh build of the same table does, and the files are those appends written through
// one by one leave; a disk that fills at any write of a run of appends is reported and leaves
// table and tags agreeing; a writer killed at any write leaves no key pointing past the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../engine/child_process.h"
#include "engine/dbf4.h"
#include "engine/file_io.h"
#include "engine/svcommon.h"
#include "engine/svdbflow.h"
#include "index/index_state.h"
#include "index/svndx.h"
#include "index/tag_check.h"
#include "support/table_bytes.h"
#include "support/test_support.h"
#include "tree_shape.h"

namespace sorvel {
namespace {

// TITLE C(40), YEAR N(4), CODE C(8). Titles are all different; years repeat 120 ways; codes
// repeat now and then, so the unique tag keeps the first record of each.
const std::vector<test::FieldSpec> kFields = {{"TITLE", 'C', 40}, {"YEAR", 'N', 4}, {"CODE", 'C', 8}};
const std::vector<TagDefinition> kTags = {{"TITLE", "TITLE", "", false, false},
                                          {"YEAR", "YEAR", "", true, false},
                                          {"CODE", "CODE", "YEAR>1950", false, true}};
constexpr uint32_t kBuilt = 200;

struct Movie {
  std::string title;
  int32_t year;
  std::string code;
};

// Record n's values, scattered over each tag's order.
Movie MovieNumber(uint32_t n) {
  const uint32_t mixed = n * 2654435761u;
  char title[48];
  char code[16];
  std::snprintf(title, sizeof title, "T%010u", mixed);
  std::snprintf(code, sizeof code, "%08X", mixed % 3001);
  return {title, static_cast<int32_t>(1900 + mixed % 120), code};
}

void SetText(int field, const std::string& text) {
  uint8_t* slot = FieldAddress(field);
  std::memset(slot + 1, ' ', slot[0]);
  std::memcpy(slot + 1, text.data(), std::min<size_t>(text.size(), slot[0]));
}

void SetMovie(const Movie& movie) {
  ClearRecord();
  SetText(1, movie.title);
  std::memcpy(FieldAddress(2), &movie.year, sizeof movie.year);
  SetText(3, movie.code);
}

class ExclusiveAppendsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetErrorState();
    error_state.CheckErrors = false;
    std::vector<std::string> records;
    for (uint32_t n = 1; n <= kBuilt; ++n) {
      const Movie movie = MovieNumber(n);
      char text[64];
      std::snprintf(text, sizeof text, "%-40s%4d%-8s", movie.title.c_str(), movie.year, movie.code.c_str());
      records.push_back(text);
    }
    test::WriteFileBytes(table, test::StandardTable(0x03, kFields, records));
    Select(1);
    USE(table + " EXCLUSIVE");
    ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
    ASSERT_TRUE(MakeIndex(kTags, "")) << error_state.ErrorMessage;
    CloseAllAreas();
  }
  void TearDown() override {
    file_faults = FileFaults{};
    file_settings.synchronous_writes = false;
    dbf_open_settings.compute_record_count = false;
    CloseAllAreas();
    test::ResetErrorState();
  }

  bool Open() {
    Select(1);
    USE(table + " EXCLUSIVE");
    return error_state.ErrorCode == 0 && SetIndexTo("");
  }

  // Every tag's tree walked node by node; no node faulty, no branch with the maximum keys.
  std::vector<test::TreeShape> Shapes() {
    std::vector<test::TreeShape> shapes;
    IndexState* state = OpenIndexState();
    if (!state) return shapes;
    for (const auto& tag : state->tags) {
      shapes.push_back(test::ShapeOf(state->file, tag->header()));
      EXPECT_EQ(shapes.back().fault, 0) << tag->header().name;
      EXPECT_LT(shapes.back().fullest_branch, tag->header().max_keys) << tag->header().name;
    }
    return shapes;
  }

  void ExpectTagsSound(const std::string& when) {
    for (const TagCheck& check : CheckIndexTags()) EXPECT_EQ(check.fault, "") << when << ", tag " << check.name;
  }

  test::TempDir dir;
  const std::string table = dir.file("movies.dbf");
};

TEST_F(ExclusiveAppendsTest, ThreeTagsKeptByAppendsReopenAsAFreshBuildOfTheTable) {
  constexpr uint32_t kRecords = 5000;
  ASSERT_TRUE(Open()) << error_state.ErrorMessage;
  std::map<std::string, uint32_t> by_title;
  for (uint32_t n = 1; n <= kBuilt; ++n) by_title[MovieNumber(n).title] = n;
  for (uint32_t n = kBuilt + 1; n <= kRecords; ++n) {
    SetMovie(MovieNumber(n));
    APPEND();
    ASSERT_EQ(error_state.ErrorCode, 0) << n << ": " << error_state.ErrorMessage;
    by_title[MovieNumber(n).title] = n;
  }
  // The controlling order stands on the last record appended: a step each way reaches its
  // neighbours by title.
  const auto last = by_title.find(MovieNumber(kRecords).title);
  ASSERT_EQ(RecNo(), kRecords);
  SKIP(-1);
  EXPECT_EQ(RecNo(), std::prev(last)->second);
  SKIP(1);
  EXPECT_EQ(RecNo(), kRecords);
  SKIP(1);
  EXPECT_EQ(RecNo(), std::next(last)->second);

  CloseAllAreas();
  ASSERT_TRUE(Open()) << error_state.ErrorMessage;
  EXPECT_EQ(RecCount(), kRecords);
  ExpectTagsSound("appended");
  const std::vector<test::TreeShape> appended = Shapes();
  ASSERT_TRUE(MakeIndex(kTags, "")) << error_state.ErrorMessage;
  ASSERT_TRUE(SetIndexTo("")) << error_state.ErrorMessage;
  const std::vector<test::TreeShape> built = Shapes();
  ASSERT_EQ(appended.size(), kTags.size());
  ASSERT_EQ(built.size(), kTags.size());
  for (size_t tag = 0; tag < kTags.size(); ++tag) {
    SCOPED_TRACE(kTags[tag].name);
    EXPECT_GE(appended[tag].depth, tag == 0 ? 3 : 2);  // splits on every level on the way
    // The same keys in the same order. Equal keys run newest first after appends and in record
    // order after a build, so the records are compared as a set.
    std::vector<std::string> appended_keys, built_keys;
    for (const auto& entry : appended[tag].entries) appended_keys.push_back(entry.first);
    for (const auto& entry : built[tag].entries) built_keys.push_back(entry.first);
    EXPECT_TRUE(appended_keys == built_keys) << appended_keys.size() << " keys against " << built_keys.size();
    std::vector<std::pair<std::string, uint32_t>> appended_entries = appended[tag].entries;
    std::vector<std::pair<std::string, uint32_t>> built_entries = built[tag].entries;
    std::sort(appended_entries.begin(), appended_entries.end());
    std::sort(built_entries.begin(), built_entries.end());
    EXPECT_TRUE(appended_entries == built_entries);
  }
}

TEST_F(ExclusiveAppendsTest, ADiskFullAtAnyWriteOfARunOfAppendsIsReportedAndLeavesTableAndTagsInStep) {
  constexpr uint32_t kAppends = 60;
  const std::string index = dir.file("movies.mdx");
  const test::Bytes table_before = test::ReadFileBytes(table);
  const test::Bytes index_before = test::ReadFileBytes(index);
  int taken_back = 0;
  int64_t writes = 0;
  for (bool all_written = false; !all_written; ++writes) {
    SCOPED_TRACE("full at write " + std::to_string(writes));
    ASSERT_LT(writes, 400) << "a run of appends that never finishes";
    test::WriteFileBytes(table, table_before);
    test::WriteFileBytes(index, index_before);
    ASSERT_TRUE(Open()) << error_state.ErrorMessage;
    file_faults = {writes, false};
    uint32_t written = 0;
    for (uint32_t n = kBuilt + 1; n <= kBuilt + kAppends; ++n) {
      error_state.ErrorCode = 0;
      SetMovie(MovieNumber(n));
      APPEND();
      if (error_state.ErrorCode == 0) {
        // Once the disk is full nothing more fits, so what was written is a run from the start.
        EXPECT_EQ(written, n - kBuilt - 1) << "record " << n << " written after a failure";
        ++written;
        continue;
      }
      EXPECT_NE(error_state.ErrorMessage, "");
      if (error_state.ErrorMessage.find("the record was not added") != std::string::npos) ++taken_back;
    }
    all_written = written == kAppends;
    file_faults = FileFaults{};
    error_state.ErrorCode = 0;
    CloseAllAreas();
    ASSERT_TRUE(Open()) << error_state.ErrorMessage;
    // Records held back that the disk could not take were reported lost by a later call; the
    // table keeps the first of those reported written.
    ASSERT_LE(RecCount(), kBuilt + written);
    for (uint32_t n = kBuilt + 1; n <= RecCount(); ++n) {
      GO(n);
      const uint8_t* slot = FieldAddress(1);
      std::string title(reinterpret_cast<const char*>(slot + 1), slot[0]);
      title.erase(title.find_last_not_of(' ') + 1);
      EXPECT_EQ(title, MovieNumber(n).title) << "record " << n;
    }
    ExpectTagsSound("full at write " + std::to_string(writes));
    Shapes();
    CloseAllAreas();
  }
  // Some of the failures came from the index, after the record had reached the table.
  EXPECT_GT(taken_back, 0);
}

// The appends of the first test but fewer, written through one by one (synchronous writes hold
// nothing back) and held back: the same bytes in both files.
TEST_F(ExclusiveAppendsTest, HeldAppendsLeaveTheFilesAppendsWrittenThroughLeave) {
  constexpr uint32_t kAppends = 300;  // more index writes than are held at once
  const std::string index = dir.file("movies.mdx");
  const test::Bytes table_before = test::ReadFileBytes(table);
  const test::Bytes index_before = test::ReadFileBytes(index);
  std::vector<test::Bytes> tables, indexes;
  for (const bool through : {true, false}) {
    SCOPED_TRACE(through ? "written through" : "held");
    test::WriteFileBytes(table, table_before);
    test::WriteFileBytes(index, index_before);
    file_settings.synchronous_writes = through;
    ASSERT_TRUE(Open()) << error_state.ErrorMessage;
    for (uint32_t n = kBuilt + 1; n <= kBuilt + kAppends; ++n) {
      SetMovie(MovieNumber(n));
      APPEND();
      ASSERT_EQ(error_state.ErrorCode, 0) << n << ": " << error_state.ErrorMessage;
    }
    CloseAllAreas();
    file_settings.synchronous_writes = false;
    tables.push_back(test::ReadFileBytes(table));
    indexes.push_back(test::ReadFileBytes(index));
  }
  EXPECT_TRUE(tables[0] == tables[1]);
  EXPECT_TRUE(indexes[0] == indexes[1]) << indexes[0].size() << " bytes against " << indexes[1].size();
}

// A header that counts held records, written by a writer then killed: the keys of those records
// went with it, as no later append would give them theirs.
TEST_F(ExclusiveAppendsTest, AHeaderThatCountsHeldRecordsIsWrittenAfterTheirKeys) {
  constexpr uint32_t kAppends = 50;  // fewer than a run of held index writes
  const std::string index = dir.file("movies.mdx");
  const test::Bytes table_before = test::ReadFileBytes(table);
  const test::Bytes index_before = test::ReadFileBytes(index);
  for (const bool flushed : {false, true}) {
    SCOPED_TRACE(flushed ? "flushed" : "header written");
    test::WriteFileBytes(table, table_before);
    test::WriteFileBytes(index, index_before);
    const pid_t child = test::StartChild([&] {
      if (!Open()) return 10;
      for (uint32_t n = kBuilt + 1; n <= kBuilt + kAppends; ++n) {
        SetMovie(MovieNumber(n));
        APPEND();
        if (error_state.ErrorCode != 0) return 11;
      }
      WriteDbfHeader(CurrentWorkarea()->dbf);
      if (flushed) FlushFile(CurrentWorkarea()->dbf.file);
      return error_state.ErrorCode == 0 ? 0 : 12;  // ends with nothing closed, as a kill would
    });
    ASSERT_EQ(test::WaitChild(child), 0);
    ASSERT_TRUE(Open()) << error_state.ErrorMessage;
    EXPECT_EQ(RecCount(), kBuilt + kAppends);
    ExpectTagsSound("after the writer");
    CloseAllAreas();
  }
}

// A writer killed at each write of a run of appends in turn: the records on its table, the new
// nodes, the headers at close. The keys held behind records die with them, so no entry points
// past the table; a record that reached it before its keys gets them from the next append, and
// the tags agree with the table.
TEST_F(ExclusiveAppendsTest, AWriterKilledAtAnyWriteLeavesNoKeyPointingPastTheTable) {
  constexpr uint32_t kAppends = 400;  // several runs of held index writes
  constexpr int kKilled = 137;
  const std::string index = dir.file("movies.mdx");
  const test::Bytes table_before = test::ReadFileBytes(table);
  const test::Bytes index_before = test::ReadFileBytes(index);
  int kills = 0;
  for (int64_t writes = 0;; ++writes) {
    SCOPED_TRACE("killed at write " + std::to_string(writes));
    ASSERT_LT(writes, 2000) << "a run of appends that never finishes";
    test::WriteFileBytes(table, table_before);
    test::WriteFileBytes(index, index_before);
    const pid_t child = test::StartChild([&] {
      if (!Open()) return 10;
      file_faults = {writes, true};
      for (uint32_t n = kBuilt + 1; n <= kBuilt + kAppends; ++n) {
        SetMovie(MovieNumber(n));
        APPEND();
        if (error_state.ErrorCode != 0) return 11;
      }
      CloseAllAreas();
      return 0;
    });
    const int status = test::WaitChild(child);
    ASSERT_TRUE(status == 0 || status == kKilled) << "status " << status;
    // The count a killed writer never wrote to the header is taken from the file.
    dbf_open_settings.compute_record_count = true;
    ASSERT_TRUE(Open()) << error_state.ErrorMessage;
    dbf_open_settings.compute_record_count = false;
    const uint32_t records = RecCount();
    for (const test::TreeShape& shape : Shapes()) {
      for (const auto& [key, record] : shape.entries) ASSERT_LE(record, records) << "key " << key;
    }
    SetMovie(MovieNumber(kBuilt + kAppends + 1));
    APPEND();
    ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
    ExpectTagsSound("after the next append");
    CloseAllAreas();
    if (status == 0) break;
    ++kills;
  }
  EXPECT_GT(kills, 10);
}

}  // namespace
}  // namespace sorvel
