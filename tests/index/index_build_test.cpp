// Index files made by MakeIndex: read back by the checked reader, the same blocks as files built
// from the layout by hand, bounded sorting through runs, progress calls and the refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../engine/child_process.h"
#include "dates/TimeDate.h"
#include "engine/dbf4.h"
#include "engine/svcommon.h"
#include "index/index_state.h"
#include "index/key_sorter.h"
#include "index/mdx_format.h"
#include "index/svndx.h"
#include "index/tag_check.h"
#include "tree_shape.h"
#include "support/mdx_bytes.h"
#include "support/table_bytes.h"
#include "support/test_support.h"

namespace sorvel {
namespace {

const std::vector<test::FieldSpec> kMovieFields = {{"TITLE", 'C', 10}, {"YEAR", 'N', 4}, {"PREMIERE", 'D', 8}};
// Records 1 and 5 share a title and records 2 and 6 share a year, which gives the tests equal keys
// to order and unique tags something to leave out. The longest title, SMITHSON, has 8 characters,
// so positions 9 and 10 are blank in each record.
const std::vector<std::string> kMovies = {
    "SMITH     195019500101", "BAKER     194219420505", "SMITHSON  196819680303",
    "ADAMS     193119310101", "SMITH     195519550707", "TAYLOR    194219420606",
};

// Use writes a table and opens it exclusively in area 1; a test then builds tags with MakeIndex,
// opens them with SetIndexTo, and reads them through Walk and ExpectSound. Build settings and the
// progress callback are global, so TearDown puts them back, and it closes the areas while the
// temporary directory still exists.
class IndexBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetErrorState();
    table = dir.file("movie.dbf");
    index = dir.file("movie.mdx");
    mdx::index_build_settings = {};
  }
  void TearDown() override {
    CloseAllAreas();
    SetIndexProgress(nullptr, 0);
    mdx::index_build_settings = {};
    test::ResetErrorState();
  }
  // A failed ASSERT here leaves only this helper; the calling test carries on.
  void Use(const std::vector<std::string>& records, const std::vector<test::FieldSpec>& fields = kMovieFields) {
    test::WriteFileBytes(table, test::StandardTable(0x03, fields, records));
    Select(1);
    USE(table + " EXCLUSIVE");
    ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
  }
  // Leaves the tag as the controlling order and the position past its last entry. The cap on the
  // count ends a walk that a damaged tree would otherwise keep going for ever.
  std::vector<uint32_t> Walk(const std::string& tag) {
    EXPECT_TRUE(SetOrderToTag(tag));
    std::vector<uint32_t> records;
    for (GoTop(); !dEOF() && records.size() < 100000; SKIP(1)) records.push_back(RecNo());
    return records;
  }
  void ExpectSound() {
    for (const TagCheck& check : CheckIndexTags()) EXPECT_EQ(check.fault, "") << check.name;
  }

  test::TempDir dir;
  std::string table;
  std::string index;
};

TEST_F(IndexBuildTest, TagsRunInTheirOrderWithUniqueDescendingAndForConditions) {
  Use(kMovies);
  ASSERT_TRUE(MakeIndex({{"TITLE", "TITLE", "", false, false},
                         {"YEARD", "YEAR", "", true, false},
                         {"UTITLE", "TITLE", "", false, true},
                         {"LATE", "PREMIERE", "YEAR>1950", false, false},
                         {"NONE", "TITLE", "YEAR>2000", false, false}},
                        ""));
  EXPECT_FALSE(IndexIsOpen());  // the new file is not left open
  ASSERT_TRUE(SetIndexTo("")) << error_state.ErrorMessage;
  ASSERT_EQ(TagCount(), 5);
  // ADAMS, BAKER, the two SMITHs, SMITHSON, TAYLOR: the equal SMITH keys run by record number, 1
  // before 5.
  EXPECT_EQ(Walk("TITLE"), (std::vector<uint32_t>{4, 2, 1, 5, 3, 6}));
  // Descending, equal keys still by ascending record number.
  EXPECT_EQ(Walk("YEARD"), (std::vector<uint32_t>{3, 5, 1, 2, 6, 4}));
  // The unique tag keeps the first SMITH, record 1, and leaves out record 5.
  EXPECT_EQ(Walk("UTITLE"), (std::vector<uint32_t>{4, 2, 1, 3, 6}));
  // The condition is strict, so record 1 with year 1950 stays out; 1955 and 1968 remain, in order
  // of PREMIERE.
  EXPECT_EQ(Walk("LATE"), (std::vector<uint32_t>{5, 3}));
  EXPECT_TRUE(Walk("NONE").empty());
  EXPECT_TRUE(dBOF());
  ExpectSound();
  std::vector<std::string> list;
  ListTags(list, "movie");
  // Two strings for each tag, its definition and then its FOR condition: the second tag's
  // definition is at 2, and the fourth tag's condition at 3 * 2 + 1 = 7.
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list[2], "YEARD,T,F,YEAR");
  EXPECT_EQ(list[7], "YEAR>1950");
}

TEST_F(IndexBuildTest, TheBlocksAreThoseOfAFileBuiltFromTheLayout) {
  Use(kMovies);
  ASSERT_TRUE(MakeIndex({{"TITLE", "TITLE", "YEAR>1940", false, true}}, ""));
  test::MdxTag tag{"TITLE", 'C', 10, "TITLE", "YEAR>1940", false, true, {}, 0};
  // The entries the build should arrive at: YEAR>1940 drops ADAMS of 1931, record 4, and the
  // unique rule drops the second SMITH, record 5. The other four are listed in title order.
  for (uint32_t record : {2u, 1u, 3u, 6u}) tag.entries.push_back({test::CharKey(kMovies[record - 1].substr(0, 10), 10), record});
  const test::Bytes made = test::ReadFileBytes(index);
  const test::Bytes hand = test::BuildMdx("MOVIE", {tag});
  const test::MdxPlacement where = test::PlaceMdx({tag})[0];
  ASSERT_EQ(made.size(), hand.size());
  // Our file: header, the leaf, then the tag header.
  const size_t leaf = 2048, header = 3072;
  // The two files place their blocks differently, so each block is compared from its own offset
  // instead of comparing the files whole.
  EXPECT_TRUE(std::equal(made.begin() + leaf, made.begin() + leaf + 1024, hand.begin() + mdx::PageOffset(where.root_page)));
  test::Bytes anchor(made.begin() + header, made.begin() + header + 1024);
  test::Bytes hand_anchor(hand.begin() + mdx::PageOffset(where.header_page),
                          hand.begin() + mdx::PageOffset(where.header_page) + 1024);
  // The root page number: 4 pages of 512 bytes give 2048, where the leaf lies. It depends on
  // placement, so it is cleared in both copies before the rest is compared.
  EXPECT_EQ(mdx::Get32(anchor.data()), 4u);
  std::memset(anchor.data(), 0, 4);
  std::memset(hand_anchor.data(), 0, 4);
  EXPECT_EQ(anchor, hand_anchor);
  // The tag table entry, apart from the page of the tag header.
  const size_t entry = mdx::TagEntryOffset(1);
  // Page 6 is 6 * 512 = 3072, the offset of the tag header.
  EXPECT_EQ(mdx::Get32(made.data() + entry), 6u);
  EXPECT_TRUE(std::equal(made.begin() + entry + 4, made.begin() + entry + 32, hand.begin() + entry + 4));
  EXPECT_EQ(made[mdx::kTagCountByte], 1);
}

TEST_F(IndexBuildTest, AnEmptyTableGivesEmptyRootLeaves) {
  Use({});
  ASSERT_TRUE(MakeIndex({{"YEAR", "YEAR", "", false, false}, {"LATE", "TITLE", "YEAR>1950", false, false}}, ""));
  ASSERT_TRUE(SetIndexTo(""));
  GoTop();
  EXPECT_TRUE(dBOF() && dEOF());
  // The first append fills them.
  ClearRecord();
  // The text of a character slot starts after its first byte; the number below is copied to the
  // very start of its slot.
  std::memcpy(FieldAddress(1) + 1, "ZED       ", 10);
  const int32_t year = 1990;
  std::memcpy(FieldAddress(2), &year, 4);
  APPEND();
  ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
  // 1990 passes YEAR>1950, so the record enters the conditional tag as well as the plain one.
  EXPECT_EQ(Walk("LATE"), std::vector<uint32_t>{1});
  EXPECT_EQ(Walk("YEAR"), std::vector<uint32_t>{1});
  ExpectSound();
}

TEST_F(IndexBuildTest, ManyKeysSortThroughRunsInATemporaryFileThatGoesAway) {
  std::vector<std::string> records;
  for (int n = 0; n < 20000; ++n) {
    char text[32];
    // Titles take 15013 different values over 20000 records, so 4987 records repeat an earlier
    // title and ties have to survive the merge. Years run from 0 to 2999, which is why the unique
    // tag ends with 3000 entries.
    std::snprintf(text, sizeof text, "K%09u%4d19990101", (n * 7919u) % 15013u, n % 3000);
    records.push_back(text);
  }
  Use(records);
  // Points temporary files at the test's own directory, where the loop below looks for leftovers.
  // The variable is unset before the result is asserted, so a failed build does not leave it set
  // for later tests.
  setenv("TMPDIR", dir.path().c_str(), 1);
  mdx::index_build_settings.memory_budget = 16 * 1024;  // a few hundred keys a run
  const bool made = MakeIndex({{"TITLE", "TITLE", "", false, false}, {"YEAR", "YEAR", "", true, true}}, "");
  unsetenv("TMPDIR");
  ASSERT_TRUE(made) << error_state.ErrorMessage;
  for (const auto& file : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_NE(file.path().filename().string().substr(0, 3), "SVP") << file.path();
  }
  ASSERT_TRUE(SetIndexTo(""));
  EXPECT_EQ(Walk("TITLE").size(), 20000u);
  EXPECT_EQ(Walk("YEAR").size(), 3000u);
  ExpectSound();
  // Leaves are filled; branches keep one key free, as other readers tell them from leaves by it.
  IndexState* state = OpenIndexState();
  for (const auto& tag : state->tags) {
    SCOPED_TRACE(tag->header().name);
    const test::TreeShape shape = test::ShapeOf(state->file, tag->header());
    EXPECT_EQ(shape.fault, 0);
    EXPECT_EQ(shape.fullest_leaf, tag->header().max_keys);
    EXPECT_LT(shape.fullest_branch, tag->header().max_keys);
    // Above zero only if the tree has a branch at all, without which the limit just checked would
    // mean nothing.
    EXPECT_GT(shape.fullest_branch, 0);
  }
  // The title tag has enough keys to fill a branch to its limit, so the free place is shown to be
  // exactly one key.
  EXPECT_EQ(test::ShapeOf(state->file, state->tags[0]->header()).fullest_branch, state->tags[0]->header().max_keys - 1);
}

// The same 1000 entries go through a budget that holds them all and one of 600 bytes that forces
// several runs. Only 101 different keys occur, each 9 or 10 times, so the order of equal keys by
// record number is tested across runs too.
TEST(KeySorterTest, RunsMergeToTheSameOrderAsOneSortInMemory) {
  for (size_t budget : {size_t{1} << 20, size_t{600}}) {
    mdx::KeySorter sorter(4, KeyCompareFor(kCharKeyType, false), budget);
    for (uint32_t n = 1; n <= 1000; ++n) {
      char key[5];
      std::snprintf(key, sizeof key, "%04u", (n * 37) % 101);
      ASSERT_EQ(sorter.Add(reinterpret_cast<const uint8_t*>(key), n), 0);
    }
    ASSERT_EQ(sorter.Finish(), 0);
    EXPECT_EQ(sorter.runs() > 1, budget < 1000);
    std::string previous;
    uint32_t previous_record = 0, count = 0;
    const uint8_t* key = nullptr;
    uint32_t record = 0;
    while (sorter.Next(key, record)) {
      const std::string text(reinterpret_cast<const char*>(key), 4);
      // The first entry passes because the empty string sorts before any key.
      ASSERT_TRUE(previous < text || (previous == text && previous_record < record)) << budget;
      previous = text;
      previous_record = record;
      ++count;
    }
    // Order alone would not show an entry lost in the merge; the count does.
    EXPECT_EQ(count, 1000u);
  }
}

// Kept outside the test because the callbacks capture nothing.
int progress_calls = 0;

TEST_F(IndexBuildTest, ProgressIsCalledTheSetNumberOfTimesForEachTag) {
  std::vector<std::string> records(1000, "SMITH     195019500101");
  Use(records);
  progress_calls = 0;
  SetIndexProgress([] { ++progress_calls; }, 100);
  ASSERT_TRUE(MakeIndex({{"TITLE", "TITLE", "", false, false}, {"YEAR", "YEAR", "", false, false}}, ""));
  EXPECT_EQ(progress_calls, 200);
  SetIndexProgress([] { ++progress_calls; }, 0);
  ASSERT_TRUE(MakeIndex({{"TITLE", "TITLE", "", false, false}}, ""));
  // Still 200: a setting of 0 means no calls, so the second build adds none.
  EXPECT_EQ(progress_calls, 200);
}

// TITLE replaces TITLES because it begins that name, and year replaces YEAR whatever the case.
// Traced: TITLES, YEAR becomes YEAR, TITLE when TITLE comes in; then year removes YEAR, TITLE
// moves into the first place, and the new YEAR goes last.
TEST_F(IndexBuildTest, NamesReplaceTagsTheyBegin) {
  Use(kMovies);
  ASSERT_TRUE(MakeIndex({{"TITLES", "TITLE", "", false, false},
                         {"YEAR", "YEAR", "", false, false},
                         {"TITLE", "PREMIERE", "", false, false},
                         {"year", "TITLE", "", true, false}},
                        ""));
  ASSERT_TRUE(SetIndexTo(""));
  ASSERT_EQ(TagCount(), 2);
  std::vector<std::string> list;
  ListTags(list, "movie");
  ASSERT_EQ(list.size(), 4u);
  // A replaced tag's place goes to the last tag of the table; the new one comes last.
  EXPECT_EQ(list[0], "TITLE,F,F,PREMIERE");
  EXPECT_EQ(list[2], "YEAR,T,F,TITLE");
  ExpectSound();
}

TEST_F(IndexBuildTest, RefusedDefinitionsAreReportedAndLeaveTheOthers) {
  Use(kMovies);
  struct Case {
    TagDefinition definition;
    uint16_t code;
    std::string message;
  };
  // A code of 0 means that only the message is compared. The EMPTY key takes positions 9 and 10 of
  // the title, blank in these records, and trims them to nothing, so its length is 0.
  const std::vector<Case> cases = {
      {{"BADFOR", "TITLE", "YEAR+", false, false}, 0, "Invalid FOR expression for BADFOR"},
      {{"LONG", std::string(221, 'A'), "", false, false}, 300, "Expression length exceeds 100 bytes [AddIndexTag()]"},
      {{"LOGIC", "YEAR>1", "", false, false}, 254, "Wrong parser return type [AddIndexTag()]"},
      {{"EMPTY", "TRIM(SUBSTR(TITLE,9,2))", "", false, false}, 266,
       "Incorrect key length: Must be 1 to 100. [AddIndexTag()]"},
  };
  for (const Case& c : cases) {
    // For this scope refusals are left in error_state, where the checks below read them.
    CheckErrorsOff quiet;
    // Asked beforehand, the same refusal comes without a byte written.
    const bool had_index = std::filesystem::exists(index);
    const test::Bytes before = had_index ? test::ReadFileBytes(index) : test::Bytes{};
    EXPECT_FALSE(TagDefinitionsBuildable({{"GOOD", "TITLE", "", false, false}, c.definition}));
    if (c.code) {
      EXPECT_EQ(error_state.ErrorCode, c.code) << c.definition.name;
    }
    EXPECT_NE(error_state.ErrorMessage.find(c.message), std::string::npos) << error_state.ErrorMessage;
    EXPECT_EQ(std::filesystem::exists(index), had_index);
    if (had_index) EXPECT_EQ(test::ReadFileBytes(index), before);
    // False although GOOD is built: one refused definition fails the call without taking back the
    // others. GOOD replaces its namesake from the case before, so the count stays at 1.
    EXPECT_FALSE(MakeIndex({{"GOOD", "TITLE", "", false, false}, c.definition}, "")) << c.definition.name;
    if (c.code) {
      EXPECT_EQ(error_state.ErrorCode, c.code) << c.definition.name;
    }
    EXPECT_NE(error_state.ErrorMessage.find(c.message), std::string::npos) << error_state.ErrorMessage;
    ASSERT_TRUE(SetIndexTo(""));
    EXPECT_EQ(TagCount(), 1) << c.definition.name;
    CloseIndex();
  }
}

TEST_F(IndexBuildTest, AnIndexAnotherProgramHoldsOpenIsNotRebuiltUnderIt) {
  Use(kMovies);
  ASSERT_TRUE(MakeIndex({{"TITLE", "TITLE", "", false, false}}, ""));
  // This program's exclusive use has to end before the child can open the table.
  CloseAllAreas();
  const test::Bytes before = test::ReadFileBytes(index);
  test::HoldingChild other([&] {
    USE(table);
    return error_state.ErrorCode == 0 && SetIndexTo("");
  });
  ASSERT_TRUE(other.succeeded());
  Select(1);
  // Opened shared this time, as the child has the table open too; the refusal must then come from
  // the index, not from USE.
  USE(table);
  CheckErrorsOff quiet;
  EXPECT_FALSE(MakeIndex({{"YEAR", "YEAR", "", false, false}}, ""));
  EXPECT_EQ(error_state.ErrorCode, 225);
  EXPECT_EQ(error_state.ErrorMessage, table + " MakeIndex(" + index + ")");
  // The refusal has to come before anything is written, as the other program is still reading this
  // file.
  EXPECT_EQ(test::ReadFileBytes(index), before);
}

}  // namespace
}  // namespace sorvel
