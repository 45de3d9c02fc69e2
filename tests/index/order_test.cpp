/*
 * Builds a small index file with four tags, opens it once for each test and drives mdx::TagOrder
 * over it by walking, searching and seeking. A TagOrder keeps the current key and record, the bof
 * and eof flags and a cursor, and the Find functions move all of these together, so the tests
 * check the returned record along with the flags. The order of the calls inside a test matters,
 * because a step starts from wherever the previous one left the order.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/svcommon.h"
#include "index/order.h"
#include "index/search.h"
#include "support/mdx_bytes.h"
#include "support/test_support.h"

namespace sorvel {
namespace {

using test::CharKey;
using test::MdxTag;

// Describes one tag for BuildMdx, using the name as its key expression too. With two keys a node
// by default, nine entries cannot fit in one leaf, so walks have to cross node borders.
MdxTag Tag(const std::string& name, char type, uint16_t length, std::vector<test::MdxEntry> entries,
               uint16_t keys_per_node = 2) {
  MdxTag tag;
  tag.name = name;
  tag.type = type;
  tag.key_length = length;
  tag.expression = name;
  tag.entries = std::move(entries);
  tag.keys_per_node = keys_per_node;
  return tag;
}

// The decimals take part in making the key, so they must match those the search uses; the AMOUNT
// keys are made with 2.
std::vector<uint8_t> NumKey(double value, int decimals) {
  std::vector<uint8_t> key(kNumKeyLength);
  NumToKey(key.data(), value, decimals);
  return key;
}

// Equals the number of entries in NAME. The Find functions take it as the table's record count and
// return one more than it, 10, when there is nothing to stand on.
constexpr uint32_t kRecords = 9;

// Names with duplicates across leaves of two keys each, so every step may change leaf.
std::vector<MdxTag> Tags() {
  // The order of the pushes gives the tag numbers used below: NAME is 1, DOWN 2, AMOUNT 3 and NONE
  // 4.
  std::vector<MdxTag> tags;
  tags.push_back(Tag("NAME", 'C', 10,
                     {{CharKey("ADAMS", 10), 4}, {CharKey("BAKER", 10), 2}, {CharKey("BROWN", 10), 7},
                      {CharKey("SMITH", 10), 1}, {CharKey("SMITH", 10), 5}, {CharKey("SMITH", 10), 9},
                      {CharKey("SMITHSON", 10), 3}, {CharKey("TAYLOR", 10), 6}, {CharKey("YOUNG", 10), 8}}));
  // Entries are listed highest key first. BAKER stands before BAKE because the shorter key sorts
  // lower, and the prefix searches below depend on that.
  MdxTag down = Tag("DOWN", 'C', 10,
                        {{CharKey("YOUNG", 10), 8}, {CharKey("BROWN", 10), 7}, {CharKey("BAKER", 10), 2},
                         {CharKey("BAKE", 10), 5}, {CharKey("ADAMS", 10), 4}});
  down.descending = true;
  tags.push_back(down);
  tags.push_back(Tag("AMOUNT", 'N', 12,
                     {{NumKey(-3, 2), 2}, {NumKey(0, 2), 3}, {NumKey(12.5, 2), 1}, {NumKey(99.99, 2), 4}}));
  // A tag whose condition no record meets: it has a header but no entries.
  MdxTag none = Tag("NONE", 'N', 12, {});
  none.for_condition = "AMOUNT>1000";
  tags.push_back(none);
  return tags;
}

class OrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetErrorState();
    test::WriteFileBytes(dir.file("t.mdx"), test::BuildMdx("T", Tags()));
    mdx::Fault fault;
    ASSERT_EQ(mdx::OpenIndexFile(dir.file("t.mdx"), kAccessRead, index, fault), 0) << fault.reason;
  }
  // Takes the tag number counted from 1. The result works on the fixture's index, so it must not
  // outlive the test.
  mdx::TagOrder Order(int tag) { return mdx::TagOrder(index, *index.tags[tag - 1]); }

  test::TempDir dir;
  mdx::IndexFile index;
  bool found = false;
};

TEST_F(OrderTest, StepsStopAtBothEndsWithTheirFlags) {
  mdx::TagOrder order = Order(1);
  std::vector<uint32_t> walked{mdx::FindFirstRec(order, kRecords, found)};
  EXPECT_TRUE(found);
  for (;;) {
    const uint32_t record = mdx::FindNextRec(order, kRecords, found);
    if (order.eof) {
      EXPECT_FALSE(found);
      EXPECT_EQ(record, 8u);  // stays on the last entry
      break;
    }
    walked.push_back(record);
  }
  EXPECT_EQ(walked, (std::vector<uint32_t>{4, 2, 7, 1, 5, 9, 3, 6, 8}));
  // A step past the end is harmless when repeated: it stays on record 8 and keeps eof set.
  EXPECT_EQ(mdx::FindNextRec(order, kRecords, found), 8u);
  EXPECT_TRUE(order.eof);
  // A prior step from past the end goes to the last entry.
  EXPECT_EQ(mdx::FindPriorRec(order, kRecords, found), 8u);
  EXPECT_FALSE(order.eof);
  EXPECT_EQ(mdx::FindPriorRec(order, kRecords, found), 6u);
  EXPECT_EQ(mdx::FindFirstRec(order, kRecords, found), 4u);
  // Record 4 is the first entry already, so the step returns it again, sets bof and clears found.
  EXPECT_EQ(mdx::FindPriorRec(order, kRecords, found), 4u);
  EXPECT_TRUE(order.bof);
  EXPECT_FALSE(found);
  EXPECT_EQ(mdx::FindPriorRec(order, kRecords, found), 4u);
  EXPECT_TRUE(order.bof);
  // The two ends differ: a next step at bof goes on to the second entry, record 2, while the prior
  // step at eof above came back to the last entry itself.
  EXPECT_EQ(mdx::FindNextRec(order, kRecords, found), 2u);
  EXPECT_FALSE(order.bof);
  EXPECT_EQ(mdx::FindLastRec(order, kRecords, found), 8u);
}

TEST_F(OrderTest, AnEmptyTableOrForTreeReportsBothEnds) {
  struct Case { int tag; uint32_t records; };
  // The first case has entries in the tag but a table of 0 records, so the answer is 1; the second
  // has 9 records but an empty tag, so it is 10.
  for (const Case c : {Case{1, 0}, Case{4, kRecords}}) {
    SCOPED_TRACE(c.tag);
    mdx::TagOrder order = Order(c.tag);
    EXPECT_EQ(mdx::FindFirstRec(order, c.records, found), c.records + 1);
    EXPECT_TRUE(order.bof && order.eof);
    EXPECT_EQ(mdx::FindNextRec(order, c.records, found), c.records + 1);
    EXPECT_EQ(mdx::FindPriorRec(order, c.records, found), c.records + 1);
    EXPECT_TRUE(order.bof && order.eof);
    EXPECT_FALSE(found);
    const mdx::SearchKey key = mdx::MakeSearchKey(order.tag(), "1", false, false);
    EXPECT_FALSE(mdx::FindKey(order, key, c.records, [](uint32_t) { return false; }));
  }
}

TEST_F(OrderTest, FindMatchesPrefixesExactKeysAndNumbersByValue) {
  // `hidden` lists the records the callback tells FindKey to skip, and `record` is compared only
  // when `found` is true.
  struct Case { int tag; const char* text; bool exact; std::set<uint32_t> hidden; bool found; uint32_t record; };
  const Case cases[] = {
      {1, "SMI", false, {}, true, 1},
      {1, "SMITH", false, {}, true, 1},
      {1, "SMITH", true, {}, true, 1},
      {1, "SMI", true, {}, false, 0},
      {1, "SMITHS", false, {}, true, 3},
      {1, "SMITH", false, {1, 5}, true, 9},  // the first visible match
      {1, "SMITH", true, {1, 5, 9}, false, 0},  // the next visible entry is SMITHSON
      {1, "B", false, {}, true, 2},
      {1, "C", false, {}, false, 0},
      {1, "ZZZ", false, {}, false, 0},  // beyond every key
      {1, "A", false, {}, true, 4},
      {1, "YOUNG", false, {8}, false, 0},  // the last entry, hidden
      {2, "B", false, {}, true, 7},  // descending: the highest key that begins with B
      {2, "BAKE", false, {}, true, 2},
      {2, "BAKE", true, {}, true, 5},
      {2, "C", false, {}, false, 0},
      {2, "A", false, {}, true, 4},
      {3, "12.5", false, {}, true, 1},  // keys made with 2 decimals
      {3, "12.50", false, {}, true, 1},
      {3, "12", false, {}, false, 0},
      {3, "-3", false, {}, true, 2},
      {3, "0", false, {}, true, 3},
      {3, "100", false, {}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.exact ? " exact" : "") + " in tag " + std::to_string(c.tag));
    mdx::TagOrder order = Order(c.tag);
    // The text is turned into a key by the type of the tag, which is why "12.5" and "12.50" both
    // reach record 1 in AMOUNT.
    const mdx::SearchKey key = mdx::MakeSearchKey(order.tag(), c.text, c.exact, false);
    const bool result = mdx::FindKey(order, key, kRecords, [&](uint32_t r) { return c.hidden.count(r) > 0; });
    EXPECT_EQ(result, c.found);
    if (c.found) {
      EXPECT_EQ(order.current_record, c.record);
      EXPECT_FALSE(order.eof);
    } else {
      EXPECT_TRUE(order.eof);  // past the end
    }
  }
}

TEST_F(OrderTest, ACursorThatLostItsPathFindsItsEntryAgain) {
  // Among duplicates, the entry of the record held, not the first with its key.
  mdx::TagOrder order = Order(1);
  mdx::FindFirstRec(order, kRecords, found);
  std::vector<uint32_t> walked{order.current_record};
  while (true) {
    // Without its path the cursor must be placed again from the current key and record. Going by
    // the key alone would return to the first SMITH, record 1, and the walk would not get past 5.
    order.cursor.Forget();
    const uint32_t record = mdx::FindNextRec(order, kRecords, found);
    if (order.eof) break;
    walked.push_back(record);
  }
  EXPECT_EQ(walked, (std::vector<uint32_t>{4, 2, 7, 1, 5, 9, 3, 6, 8}));
  std::vector<uint32_t> back;
  mdx::FindLastRec(order, kRecords, found);
  // The prior step taken from record 4 sets bof and ends the loop, so 4 is collected once.
  while (!order.bof) {
    back.push_back(order.current_record);
    order.cursor.Forget();
    mdx::FindPriorRec(order, kRecords, found);
  }
  EXPECT_EQ(back, (std::vector<uint32_t>{8, 6, 3, 9, 5, 1, 7, 2, 4}));
  // An entry that went away: the walk goes on with the one after it.
  mdx::FindFirstRec(order, kRecords, found);
  // Sets the position by hand to SMITH with record 77, which no entry has. The real ones are 1, 5
  // and 9, so the next step must pass all three.
  order.current_key = {};
  const std::vector<uint8_t> gone = CharKey("SMITH", 10);
  std::copy(gone.begin(), gone.end(), order.current_key.begin());
  order.current_record = 77;
  order.cursor.Forget();
  EXPECT_EQ(mdx::FindNextRec(order, kRecords, found), 3u);  // SMITHSON
  EXPECT_EQ(error_state.ErrorCode, 0);
}

TEST_F(OrderTest, SeekEntryFindsTheRecordAmongEqualKeys) {
  mdx::TagOrder order = Order(1);
  for (uint32_t record : {1u, 5u, 9u}) {
    std::vector<uint8_t> key = CharKey("SMITH", 10);
    EXPECT_TRUE(mdx::SeekEntry(order, key.data(), record, kRecords));
    EXPECT_EQ(order.cursor.record(), record);
  }
  std::vector<uint8_t> key = CharKey("SMITH", 10);
  // Both halves must match: record 3 is in the tag, but under SMITHSON.
  EXPECT_FALSE(mdx::SeekEntry(order, key.data(), 3, kRecords));
  key = CharKey("JONES", 10);
  EXPECT_FALSE(mdx::SeekEntry(order, key.data(), 1, kRecords));
}

}  // namespace
}  // namespace sorvel
