/*
 * Tests opening, walking, searching, switching and closing index orders over a table of nine
 * movies. The fixture writes a fresh table and index for each test from bytes built by test
 * helpers, and the expected record orders are worked out from the same tag descriptions, not asked
 * of the engine. A test opens the table with Use, then the index, and only then moves or searches.
 * The engine keeps its current area, order, search flags and last error in shared state, so tests
 * put back the flags they set and the fixture closes the areas and clears the error.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dates/TimeDate.h"
#include "engine/dbf4.h"
#include "engine/svcommon.h"
#include "index/SvNdxLow.h"
#include "index/index_state.h"
#include "index/mdx_format.h"
#include "index/svndx.h"
#include "support/mdx_bytes.h"
#include "support/table_bytes.h"
#include "support/test_support.h"

namespace sorvel {
namespace {

using test::MdxEntry;
using test::MdxTag;

// One table row. The year is expected to have four digits and the premiere to be eight characters,
// year first, because both go into fixed-width columns unpadded.
struct Movie {
  std::string title;
  int year;
  std::string premiere;
};

// Entry n is record n + 1. The values overlap on purpose of the tests: SMITH is in records 1, 5
// and 9 and also begins SMITHSON in record 3, while 1942 and 1931 each occur twice.
const std::vector<Movie> kMovies = {
    {"SMITH", 1950, "19500101"},  {"BAKER", 1942, "19420505"}, {"SMITHSON", 1968, "19680303"},
    {"ADAMS", 1931, "19310101"},  {"SMITH", 1955, "19550707"}, {"TAYLOR", 1942, "19420606"},
    {"BROWN", 1960, "19600909"},  {"YOUNG", 1999, "19991231"}, {"SMITH", 1931, "19310202"},
};

// Joins each movie into one 22-character row of 10 + 4 + 8, such as "SMITH     195019500101". The
// widths and their order must match the field list that SetUp gives the table.
std::vector<std::string> Records(const std::vector<Movie>& movies) {
  std::vector<std::string> records;
  for (const Movie& m : movies) {
    std::string title = m.title;
    title.resize(10, ' ');
    records.push_back(title + std::to_string(m.year) + m.premiere);
  }
  return records;
}

// A tag over the movies as the bulk build makes it: keys in the tag's order, equal keys by record.
MdxTag TagOver(const std::string& name, const std::string& field, bool descending = false,
                   bool unique = false, int above_year = 0, uint16_t keys_per_node = 0) {
  MdxTag tag;
  tag.name = name;
  tag.expression = field;
  tag.descending = descending;
  tag.unique = unique;
  tag.keys_per_node = keys_per_node;
  // Zero means no FOR condition, and the year check below then lets every movie through.
  if (above_year) tag.for_condition = "YEAR>" + std::to_string(above_year);
  struct Keyed { double number; std::string text; uint32_t record; };
  std::vector<Keyed> keyed;
  for (size_t n = 0; n < kMovies.size(); ++n) {
    const Movie& m = kMovies[n];
    if (m.year <= above_year) continue;
    // A field other than YEAR gets the premiere's day number. For TITLE that number goes unused,
    // because the sort and the key both take the text.
    const double number = field == "YEAR" ? m.year : DtosToDayNumber(m.premiere);
    keyed.push_back({number, m.title, static_cast<uint32_t>(n + 1)});
  }
  const bool text = field == "TITLE";
  // The movies go in by record number, and a stable sort keeps that order among equal keys.
  // Descending swaps the comparison instead of reversing the result, so ties stay in ascending
  // record order there too.
  std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
    if (text) return descending ? a.text > b.text : a.text < b.text;
    return descending ? a.number > b.number : a.number < b.number;
  });
  for (size_t i = 0; i < keyed.size(); ++i) {
    // Keeps the first of each run of equal titles, so SMITH stays as record 1 while 5 and 9 drop
    // out. Only the text is compared, which makes unique meaningful for TITLE alone.
    if (unique && i > 0 && keyed[i].text == keyed[i - 1].text) continue;
    MdxEntry entry;
    entry.record = keyed[i].record;
    if (text) {
      tag.type = 'C';
      tag.key_length = 10;
      entry.key = test::CharKey(keyed[i].text, 10);
    } else if (field == "YEAR") {
      tag.type = 'N';
      tag.key_length = 12;
      entry.key.resize(12);
      NumToKey(entry.key.data(), keyed[i].number, 0);
    } else {
      tag.type = 'D';
      tag.key_length = 8;
      entry.key = test::DateKey(keyed[i].number);
    }
    tag.entries.push_back(entry);
  }
  // The loop sets type and key length from the entries, so a tag without any needs them set here.
  // NONE is such a tag: it asks for years above 2000 and the latest movie is from 1999.
  if (tag.entries.empty()) {
    tag.type = field == "YEAR" ? 'N' : 'C';
    tag.key_length = field == "YEAR" ? 12 : 10;
  }
  return tag;
}

// The position in this list is the order number the tests use, from 1 for TITLE to 5 for NONE.
// Small node sizes spread the nine titles and the four years of YR over several leaves, so walks
// have to cross from leaf to leaf.
std::vector<MdxTag> MovieTags() {
  return {TagOver("TITLE", "TITLE", false, false, 0, 2), TagOver("YR", "YEAR", true, false, 1950, 3),
          TagOver("PREMIERE", "PREMIERE"), TagOver("UTITLE", "TITLE", false, true),
          TagOver("NONE", "YEAR", false, false, 2000)};
}

// Gives the record numbers in the tag's order, leaving out the hidden ones; this is what a forward
// walk should return.
std::vector<uint32_t> RecordsOf(const MdxTag& tag, const std::vector<uint32_t>& hidden = {}) {
  std::vector<uint32_t> records;
  for (const MdxEntry& e : tag.entries) {
    if (std::find(hidden.begin(), hidden.end(), e.record) == hidden.end()) records.push_back(e.record);
  }
  return records;
}

class SvndxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetErrorState();
    semaphore_settings = SemaphoreSettings{};
    table = dir.file("movie.dbf");
    index = dir.file("movie.mdx");
    test::WriteFileBytes(table, test::StandardTable(0x03, {{"TITLE", 'C', 10}, {"YEAR", 'N', 4}, {"PREMIERE", 'D', 8}},
                                                    Records(kMovies)));
    test::WriteFileBytes(index, test::BuildMdx("MOVIE", MovieTags()));
  }
  // Closing comes first, so that an error raised by the close is cleared as well and doesn't reach
  // the next test.
  void TearDown() override {
    CloseAllAreas();
    test::ResetErrorState();
  }

  // Opens the table in area 1. Shared use matters to tests about the semaphore file or a second
  // program, since an exclusive table has no such file. The assertion leaves only this helper, so
  // a failed open doesn't stop the calling test.
  void Use(bool exclusive = true) {
    Select(1);
    USE(table + (exclusive ? " EXCLUSIVE" : ""));
    ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
  }

  std::vector<uint32_t> WalkForward() {
    std::vector<uint32_t> records;
    for (GoTop(); !dEOF(); SKIP(1)) records.push_back(RecNo());
    return records;
  }
  std::vector<uint32_t> WalkBackward() {
    std::vector<uint32_t> records;
    for (GoBottom(); !dBOF(); SKIP(-1)) {
      records.push_back(RecNo());
      // Nine records can't give more than 50 steps, so this ends a backward walk that never
      // reaches the beginning and lets the comparison fail instead of hanging.
      if (records.size() > 50) break;
    }
    return records;
  }

  // Runs `body` expecting a raised report; returns the code.
  template <typename Body>
  uint16_t Raised(Body body, std::string* message = nullptr) {
    // Errors are raised only while the body runs. The result is 0 when nothing was raised, and the
    // message is then left as it was.
    SetRaiseErrors(true);
    uint16_t raised = 0;
    try {
      body();
    } catch (const ESorvelError& error) {
      raised = error_state.ErrorCode;
      if (message) *message = error.what();
    }
    SetRaiseErrors(false);
    return raised;
  }

  test::TempDir dir;
  std::string table;
  std::string index;
};

TEST_F(SvndxTest, OpensTheProductionIndexWithTagOneInControl) {
  Use();
  ASSERT_TRUE(SetIndexTo(""));
  EXPECT_EQ(TagCount(), 5);
  EXPECT_EQ(TagName(1), "TITLE");
  EXPECT_EQ(TagName(5), "NONE");
  // Numbers on either side of 1 to 5 give an empty name rather than an error.
  EXPECT_EQ(TagName(6), "");
  EXPECT_EQ(TagName(0), "");
  EXPECT_EQ(CurrentOrder(), 1);
  EXPECT_EQ(RecNo(), 4u);  // ADAMS, first in title order
  CloseIndex();
  EXPECT_FALSE(IndexIsOpen());
  EXPECT_EQ(CurrentOrder(), 0);
}

TEST_F(SvndxTest, TheEngineWalksEveryOrderBothWays) {
  Use();
  ASSERT_TRUE(SetIndexTo(index));
  const std::vector<MdxTag> tags = MovieTags();
  for (int n = 1; n <= 5; ++n) {
    SCOPED_TRACE(tags[n - 1].name);
    Set_Order_To(n);
    EXPECT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
    // For NONE the expected list is empty, so both walks must stop at once in an order without
    // keys.
    std::vector<uint32_t> expected = RecordsOf(tags[n - 1]);
    EXPECT_EQ(WalkForward(), expected);
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(WalkBackward(), expected);
  }
  Set_Order_To(0);
  EXPECT_EQ(WalkForward(), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // GO in index order: the next step goes on from the record's place in the order.
  Set_Order_To(1);
  GO(5);  // the second SMITH
  SKIP(1);
  // Title order runs 4, 2, 7, 1, 5, 9, 3, 6, 8. From record 5 one step leads to 9, and two steps
  // back lead to 1.
  EXPECT_EQ(RecNo(), 9u);
  SKIP(-2);
  EXPECT_EQ(RecNo(), 1u);
}

TEST_F(SvndxTest, KeyExpressionsAreNormalisedAndCompiled) {
  // As another program may store them: lower case, blanks; and a FOR condition with a function.
  std::vector<MdxTag> tags = {TagOver("TITLE", "TITLE"), TagOver("YR", "YEAR", true, false, 1950)};
  // The stored keys still fit both altered expressions: the titles are already upper case, and no
  // record is deleted, so the added condition excludes none.
  tags[0].expression = "upper( title )";
  tags[1].for_condition = "year  >  1950 .and. .not. deleted()";
  test::WriteFileBytes(index, test::BuildMdx("MOVIE", tags));
  Use();
  ASSERT_TRUE(SetIndexTo(""));
  EXPECT_EQ(WalkForward(), RecordsOf(tags[0]));
  Find("SMITHS");
  EXPECT_EQ(RecNo(), 3u);
  Set_Order_To(2);
  EXPECT_EQ(WalkForward(), RecordsOf(tags[1]));
}

TEST_F(SvndxTest, HiddenDeletedRecordsArePassedOver) {
  Use();
  // Delete records 4 (first in title order), 5 and 8 (last) on disk.
  test::Bytes bytes = test::ReadFileBytes(table);
  CloseAllAreas();
  const size_t header = test::Get16(bytes, 8), length = test::Get16(bytes, 10);
  // A record's first byte is its deletion mark. Record 4 therefore starts three record lengths
  // after the header.
  for (size_t record : {4, 5, 8}) bytes[header + (record - 1) * length] = '*';
  test::WriteFileBytes(table, bytes);
  Use();
  // Set before the index is opened, because opening already moves to the first record and has to
  // pass over ADAMS.
  SetIgnoreDel(true);
  ASSERT_TRUE(SetIndexTo(""));
  EXPECT_EQ(RecNo(), 2u);  // BAKER: ADAMS is hidden
  const std::vector<uint32_t> expected = RecordsOf(MovieTags()[0], {4, 5, 8});
  EXPECT_EQ(WalkForward(), expected);
  EXPECT_EQ(WalkBackward(), std::vector<uint32_t>(expected.rbegin(), expected.rend()));
}

// With NearFind a text that matches no key stands on the first key after it, as SQL range
// searches need; past every key it is at the end all the same.
TEST_F(SvndxTest, NearFindStandsOnTheNextKey) {
  Use();
  ASSERT_TRUE(SetIndexTo(""));
  Set_Order_To(1);
  // Record 0 stands for the end of the table.
  struct Case { const char* text; bool found; uint32_t record; };
  // "BB" falls between BAKER and BROWN and so stands on record 7, while "SMITHSONS" comes just
  // after SMITHSON and stands on TAYLOR, record 6. "B" begins BAKER, which counts as found because
  // the search isn't exact.
  const Case cases[] = {
      {"B", true, 2}, {"BB", false, 7}, {"AA", false, 4}, {"SMITHSONS", false, 6}, {"ZZZ", false, 0},
  };
  index_search.NearFind = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Find(c.text);
    EXPECT_EQ(index_search.IndexFound, c.found);
    EXPECT_EQ(dEOF(), c.record == 0);
    if (c.record) {
      EXPECT_EQ(RecNo(), c.record);
    }
  }
  index_search.NearFind = false;
  Find("BB");
  EXPECT_TRUE(dEOF());
}

TEST_F(SvndxTest, FindLandsOnTheFirstVisibleMatch) {
  Use();
  ASSERT_TRUE(SetIndexTo(""));
  struct Case { int order; const char* text; bool exact; bool found; uint32_t record; };
  // "SMI" finds the first SMITH only when the search isn't exact. "1950" fails in order 2 although
  // record 1 has that year, because the condition asks for years above 1950.
  const Case cases[] = {
      {1, "SMI", false, true, 1},   {1, "SMITH", true, true, 1},   {1, "SMI", true, false, 0},
      {1, "SMITHS", false, true, 3}, {1, "ZZZ", false, false, 0}, {1, "ADAMS", false, true, 4},
      {2, "1960", false, true, 7},  {2, "1950", false, false, 0},  {3, "03/03/68", false, true, 3},
      {4, "SMITH", true, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.exact ? " exact" : ""));
    Set_Order_To(c.order);
    index_search.ExactFind = c.exact;
    Find(c.text);
    EXPECT_EQ(index_search.IndexFound, c.found);
    if (c.found) {
      EXPECT_EQ(RecNo(), c.record);
    } else {
      EXPECT_TRUE(dEOF());
      // After a failed search the position is one past the last record, here 10.
      EXPECT_EQ(RecNo(), kMovies.size() + 1);
    }
  }
  index_search.ExactFind = false;
  // After a Find the walk goes on from there.
  Set_Order_To(1);
  Find("SMITH");
  SKIP(1);
  EXPECT_EQ(RecNo(), 5u);
  // Find in natural order is refused.
  Set_Order_To(0);
  // With error checks off the refusal is left in error_state, where the next lines read it,
  // instead of interrupting the test.
  CheckErrorsOff quiet;
  Find("SMITH");
  EXPECT_EQ(error_state.ErrorCode, 254);
  EXPECT_EQ(error_state.ErrorMessage, "Cannot use Find() with index order 0 (natural order) [Find]");
}

TEST_F(SvndxTest, ChoosesOrdersByNumberAndName) {
  Use();
  ASSERT_TRUE(SetIndexTo(""));
  GO(7);
  // The beginning of a tag name is enough and case doesn't matter, so "pre" selects PREMIERE.
  EXPECT_TRUE(SetOrderToTag("pre"));
  EXPECT_EQ(CurrentOrder(), 3);
  EXPECT_EQ(RecNo(), 7u);  // the record stays current
  SKIP(1);
  EXPECT_EQ(RecNo(), 3u);  // 1968 after 1960 in premiere order
  EXPECT_TRUE(SetOrderToTag("TIT"));
  EXPECT_EQ(CurrentOrder(), 1);
  // An empty name selects natural order and keeps the current record.
  EXPECT_TRUE(SetOrderToTag(""));
  EXPECT_EQ(CurrentOrder(), 0);
  EXPECT_EQ(RecNo(), 3u);
  std::string message;
  EXPECT_EQ(Raised([] { SetOrderToTag("NOSUCH"); }, &message), 220);
  EXPECT_NE(message.find("Invalid Index Order Specified: SET_ORDER_TO. [SetOrderToTag(NOSUCH)] (DBF="),
            std::string::npos);
  EXPECT_EQ(Raised([] { Set_Order_To(6); }, &message), 220);
  EXPECT_NE(message.find("[Set_Order_To(6)]"), std::string::npos);
  // A record the FOR condition leaves out sends the order to its end.
  GO(2);  // 1942
  Set_Order_To(2);
  EXPECT_TRUE(dEOF());
  CloseIndex();
  // The same call gives 221 when no index is open and 220 when the order number doesn't exist.
  EXPECT_EQ(Raised([] { Set_Order_To(1); }, &message), 221);
  EXPECT_NE(message.find("Index not open. (DBF="), std::string::npos);
}

TEST_F(SvndxTest, ListsTagsTwoLinesEach) {
  MdxTag title = TagOver("TITLE", "TITLE");
  MdxTag year = TagOver("YR", "YEAR", true, false, 1950);
  test::WriteFileBytes(dir.file("two.mdx"), test::BuildMdx("MOVIE", {title, year}));
  Use();
  // The old entry shows that ListTags replaces the list's contents rather than adding to them.
  std::vector<std::string> list{"left over"};
  ListTags(list, "two");
  // The first line of a pair is name, descending, unique and key expression; the second is the FOR
  // condition, empty when there is none.
  EXPECT_EQ(list, (std::vector<std::string>{"TITLE,F,F,TITLE", "", "YR,T,F,YEAR", "YEAR>1950"}));
  ListTags(list, dir.file("missing.mdx"));
  EXPECT_TRUE(list.empty());
}

TEST_F(SvndxTest, DamagedOrForeignFilesAreRefusedWithTheirCode) {
  const test::Bytes good = test::BuildMdx("MOVIE", MovieTags());
  // Gives the page where the first tag's header landed. Pages are 512 bytes, so page number times
  // 512 plus a field's offset is the place to damage.
  const test::MdxPlacement first = test::PlaceMdx(MovieTags())[0];
  struct Case { const char* what; test::Bytes bytes; uint16_t code; const char* message; };
  // Starts from a good copy each time, so that a case carries just its own damage.
  auto with = [&](size_t at, std::vector<uint8_t> bytes) {
    test::Bytes damaged = good;
    std::copy(bytes.begin(), bytes.end(), damaged.begin() + static_cast<long>(at));
    return damaged;
  };
  const std::string expression = std::to_string(first.header_page * 512 + mdx::kAnchorExpression);
  const Case cases[] = {
      {"3071 bytes", test::Bytes(good.begin(), good.begin() + 3071), 222, "Unable to open index: "},
      {"version 1", with(0, {1}), 223, "Unable to open index: "},
      {"48 tags", with(28, {48}), 222, "Unable to open index: "},
      {"unknown field in the key", with(first.header_page * 512 + mdx::kAnchorExpression, {'X', 'Y', 'Z', 0}), 222,
       "Invalid dBASE key expression or corrupted index file "},
      {"empty key", with(first.header_page * 512 + mdx::kAnchorExpression, {0}), 222,
       "Invalid dBASE key expression or corrupted index file "},
      {"numeric key of a text field", with(first.header_page * 512 + mdx::kAnchorKeyType, {'N'}), 222,
       "Invalid dBASE key expression or corrupted index file "},
      {"key length 9 for a field of 10", with(first.header_page * 512 + mdx::kAnchorKeyLength, {9}), 266,
       "Incorrect key length: Must be 1 to 100. "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::WriteFileBytes(index, c.bytes);
    // Opened shared, because only then is there a semaphore file whose removal can be checked
    // after the failed open.
    Use(false);
    std::string message;
    EXPECT_EQ(Raised([&] { SetIndexTo(""); }, &message), c.code);
    EXPECT_NE(message.find(std::string(c.message) + index + " [OpenIndex/Set_Index_To]"), std::string::npos)
        << message;
    EXPECT_FALSE(IndexIsOpen());
    EXPECT_FALSE(std::filesystem::exists(dir.file("movie.@S@")));  // logged out again
    CloseAllAreas();
  }
  Use();
  CheckErrorsOff quiet;
  EXPECT_FALSE(SetIndexTo("nosuch"));
  EXPECT_EQ(error_state.ErrorCode, 2);
  // The message shows that a bare name is completed with the table's directory and the .mdx
  // extension.
  EXPECT_EQ(error_state.ErrorMessage, "SetIndexTo(" + dir.file("nosuch.mdx") + ")");
}

TEST_F(SvndxTest, ATreeThatCannotBeWalkedFailsTheOpen) {
  // Tag 1's first leaf claims more keys than a node holds.
  test::Bytes bytes = test::BuildMdx("MOVIE", MovieTags());
  // A node begins with its key count in two bytes. The claimed 500 is far over what fits, and the
  // open has to report it before any walk relies on it.
  test::Put16(bytes, test::PlaceMdx(MovieTags())[0].leaf_pages[0] * 512, 500);
  test::WriteFileBytes(index, bytes);
  Use(false);
  std::string message;
  EXPECT_EQ(Raised([] { SetIndexTo(""); }, &message), 222);
  EXPECT_NE(message.find("holds 500 keys, more than its 63"), std::string::npos) << message;
  EXPECT_FALSE(IndexIsOpen());
  {
    CheckErrorsOff quiet;
    // The same failure without raising: the call returns false, and the index and semaphore file
    // must be gone in this mode too.
    EXPECT_FALSE(SetIndexTo(""));
    EXPECT_EQ(error_state.ErrorCode, 222);
  }
  EXPECT_FALSE(IndexIsOpen());
  EXPECT_FALSE(std::filesystem::exists(dir.file("movie.@S@")));
}

TEST_F(SvndxTest, AChangedAnchorIsWrittenAtCloseUnderTheLockOnByteZero) {
  const test::MdxPlacement year = test::PlaceMdx(MovieTags())[1];
  // This byte is 1 in the built file, as YR has a condition and keys that meet it. The test clears
  // it in memory and then looks at the file to see whether the anchor was written.
  const size_t for_has_keys = year.header_page * 512 + mdx::kAnchorForHasKeys;
  auto change_anchor = [] {
    // Tags and anchors count from 0 here, so element 1 is YR, which is order 2.
    OpenTag& tag = *OpenIndexState()->tags[1];
    OpenIndexState()->file.anchors[1][mdx::kAnchorForHasKeys] = 0;
    tag.anchor_changed = true;
  };
  // Another program holds byte 0: the anchor stays as it was, and the failure is reported.
  Use(false);
  ASSERT_TRUE(SetIndexTo(""));
  change_anchor();
  File other;
  ASSERT_EQ(other.Open(index, kAccessReadWrite | kShareDenyNone), 0);
  // A second handle on the same file plays the other program and keeps byte 0 until it is closed.
  ASSERT_EQ(other.Lock(0, 1, true), 0);
  {
    CheckErrorsOff quiet;
    CloseIndex();
  }
  EXPECT_EQ(error_state.ErrorCode, 33);
  EXPECT_EQ(error_state.ErrorMessage, "Could not lock index for writing anchor node " + index + " [tag: YR]");
  EXPECT_EQ(test::ReadFileBytes(index)[for_has_keys], 1);
  // The failed anchor write doesn't stop the close: the semaphore file is removed all the same.
  EXPECT_FALSE(std::filesystem::exists(dir.file("movie.@S@")));
  other.Close();
  // Free: written, and the lock is given back.
  test::ResetErrorState();
  ASSERT_TRUE(SetIndexTo(""));
  change_anchor();
  CloseIndex();
  EXPECT_EQ(error_state.ErrorCode, 0);
  EXPECT_EQ(test::ReadFileBytes(index)[for_has_keys], 0);
  ASSERT_EQ(other.Open(index, kAccessReadWrite | kShareDenyNone), 0);
  // Getting the lock now proves that CloseIndex released byte 0 after writing.
  EXPECT_EQ(other.Lock(0, 1, true), 0);
}

TEST_F(SvndxTest, AnEmptyTableStandsAtBothEnds) {
  test::WriteFileBytes(table, test::StandardTable(0x03, {{"TITLE", 'C', 10}, {"YEAR", 'N', 4}, {"PREMIERE", 'D', 8}}, {}));
  std::vector<MdxTag> tags = MovieTags();
  // Clearing the entries after the tags are made keeps their key types and lengths, which still
  // have to match the table's fields.
  for (MdxTag& tag : tags) tag.entries.clear();
  test::WriteFileBytes(index, test::BuildMdx("MOVIE", tags));
  Use();
  ASSERT_TRUE(SetIndexTo(""));
  // With no records, 1 is the position one past the last, so end and beginning hold together.
  EXPECT_EQ(FindFirstRec(), 1u);
  EXPECT_TRUE(dEOF());
  EXPECT_TRUE(dBOF());
  Find("SMITH");
  EXPECT_FALSE(index_search.IndexFound);
  GoTop();
  EXPECT_TRUE(dEOF());
  EXPECT_EQ(error_state.ErrorCode, 0);
}

TEST_F(SvndxTest, TheSemaphoreServesSharedTablesOnly) {
  Use(true);
  ASSERT_TRUE(SetIndexTo(""));
  EXPECT_FALSE(std::filesystem::exists(dir.file("movie.@S@")));
  CloseAllAreas();
  Use(false);
  ASSERT_TRUE(SetIndexTo(""));
  // The file exists while a shared user has the index open and goes away when that user, the last
  // one, closes its area.
  EXPECT_EQ(test::ReadFileBytes(dir.file("movie.@S@")), (test::Bytes{1, 0, 0, 0}));
  EXPECT_EQ(SemaphoreFileName(), dir.file("movie.@S@"));
  CloseArea();
  EXPECT_FALSE(std::filesystem::exists(dir.file("movie.@S@")));
}

TEST_F(SvndxTest, AnotherProgramsChangeIsNoticedBeforeTheNextStep) {
  Use(false);
  ASSERT_TRUE(SetIndexTo(""));
  Set_Order_To(3);  // PREMIERE: one leaf
  GoTop();
  EXPECT_EQ(RecNo(), 4u);  // 1931-01-01
  // Another program writes a new root leaf without the second entry (record 9, 1931-02-02) and
  // points the anchor at it, under write protection.
  pid_t child = fork();
  if (child == 0) {
    // A program of its own: workarea 1, copied from the parent, is left alone.
    Select(2);
    // The child inherits the table already open in area 1, so it opens its own under another
    // alias.
    USE(table + " ALIAS OTHER");
    SetIndexTo("");
    // Taken before the file is read, so that the copy altered below can't go stale before it is
    // written back.
    SetLockSemaphoreProc(true);
    test::Bytes bytes = test::ReadFileBytes(index);
    const test::MdxPlacement premiere = test::PlaceMdx(MovieTags())[2];
    test::Bytes leaf(bytes.begin() + premiere.root_page * 512, bytes.begin() + premiere.root_page * 512 + 1024);
    const uint16_t keys = test::Get16(leaf, 0);
    // Entries are 12 bytes each and start at offset 8. Copying everything from entry 2 onwards
    // down one place overwrites entry 1; the overlap is harmless as the target lies before the
    // source.
    std::copy(leaf.begin() + 8 + 2 * 12, leaf.end() - 12, leaf.begin() + 8 + 12);  // drop entry 1
    test::Put16(leaf, 0, static_cast<uint16_t>(keys - 1));
    // The new leaf goes at the end of the file, so the old size in pages is its page number. The
    // old leaf stays intact, and a reader that missed the change would still find record 9 there.
    const uint32_t new_root = static_cast<uint32_t>(bytes.size() / 512);
    bytes.insert(bytes.end(), leaf.begin(), leaf.end());
    // The header page's first four bytes hold the tag's root page.
    test::Put32(bytes, premiere.header_page * 512, new_root);
    test::WriteFileBytes(index, bytes);
    SetLockSemaphoreProc(false);
    const bool clean = error_state.ErrorCode == 0;
    CloseArea();
    // Ends the child at once. Running on would take it through the parent's checks and the
    // fixture's teardown.
    _exit(clean ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  // The parent still stands on record 4 from before the change, so this step must take the next
  // entry from the new leaf.
  SKIP(1);
  EXPECT_EQ(RecNo(), 2u);  // 1942-05-05: record 9 is no longer in the order
  EXPECT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
}

}  // namespace
}  // namespace sorvel
