/*
 * Exercises opening, walking, seeking, inserting and block writing on MDX index files. A test
 * describes its tags as MdxTag values, BuildMdx turns them into file bytes, and PlaceMdx gives the
 * pages where each tag's header, root and leaves went, so that damage can be aimed at an exact
 * offset. The fixture writes the bytes to a temporary directory and opens them into its index
 * member, which cursors then read. Errors met on a walk or an insert are left in the shared
 * error_state, so it has to be reset before a check relies on it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/svcommon.h"
#include "index/mdx_file.h"
#include "index/mdx_write.h"
#include "index/tag_cursor.h"
#include "index/tag_writer.h"
#include "support/mdx_bytes.h"
#include "support/table_bytes.h"
#include "support/test_support.h"

namespace sorvel {
namespace {

using test::Bytes;
using test::CharKey;
using test::MdxEntry;
using test::MdxTag;

std::vector<uint8_t> NumKey(double value, int decimals = 0) {
  std::vector<uint8_t> key(kNumKeyLength);
  NumToKey(key.data(), value, decimals);
  return key;
}

// A tag without entries yet.
MdxTag NewTag(const std::string& name, char type, uint16_t key_length, const std::string& expression,
                const std::string& for_condition = "", bool descending = false, bool unique = false) {
  MdxTag tag;
  tag.name = name;
  tag.type = type;
  tag.key_length = key_length;
  tag.expression = expression;
  tag.for_condition = for_condition;
  tag.descending = descending;
  tag.unique = unique;
  return tag;
}

// A character tag over `count` records whose keys are "K0001", "K0002", ... in record order.
MdxTag CharTag(const std::string& name, int count, uint16_t keys_per_node = 0) {
  // The key is six bytes for five characters, so each one ends in a blank, as in "K0001 ". The
  // seek test relies on that last byte.
  MdxTag tag = NewTag(name, 'C', 6, name);
  for (int n = 1; n <= count; ++n) {
    tag.entries.push_back({CharKey("K" + ZeroPadNum(n, 4), 6), static_cast<uint32_t>(n)});
  }
  tag.keys_per_node = keys_per_node;
  return tag;
}

// Tags of every kind the layout has: C, N, D, descending, unique, FOR, and deep trees.
std::vector<MdxTag> SampleTags() {
  std::vector<MdxTag> tags;
  tags.push_back(CharTag("TITLE", 5));
  MdxTag year = NewTag("YEAR", 'N', 12, "YEAR");
  // The records come out as 7, 4, 4, 5 and 2, so they do not follow the key order, and 1942 is
  // there twice as a duplicate key.
  for (int n : {1931, 1942, 1942, 1950, 1968}) year.entries.push_back({NumKey(n), static_cast<uint32_t>(n % 7 + 1)});
  tags.push_back(year);
  MdxTag premiere = NewTag("PREMIERE", 'D', 8, "PREMIERE");
  for (double day : {2426000.0, 2430000.0, 2440000.0}) {
    premiere.entries.push_back({test::DateKey(day), static_cast<uint32_t>(day) % 5 + 1});
  }
  tags.push_back(premiere);
  MdxTag down = NewTag("DOWN", 'C', 6, "TITLE", "", true);
  // Entries are listed in the tag's own order, so a descending tag starts with its highest key.
  for (int n = 5; n >= 1; --n) down.entries.push_back({CharKey("K" + ZeroPadNum(n, 4), 6), static_cast<uint32_t>(n)});
  tags.push_back(down);
  MdxTag unique = NewTag("UNIQ", 'C', 6, "TITLE", "", false, true);
  unique.entries = CharTag("", 3).entries;
  tags.push_back(unique);
  MdxTag late = NewTag("LATE", 'N', 12, "YEAR", "YEAR>1950");
  late.entries.push_back({NumKey(1968), 5});
  tags.push_back(late);
  // No sample year passes this condition, so the tree is empty: walks return nothing and a seek
  // fails.
  MdxTag none = NewTag("NONE", 'N', 12, "YEAR", "YEAR>2000");
  tags.push_back(none);
  tags.push_back(CharTag("DEEP2", 40, 8));  // 5 leaves under a root
  tags.push_back(CharTag("DEEP3", 100, 3));  // 34 leaves, 4 children a branch: depth 4
  tags.push_back(CharTag("DEPTH3", 60, 4));  // 15 leaves, 3 branches, a root
  return tags;
}

// Gives each test a fresh directory and index. error_state outlives a test, so it is reset on both
// sides: first against what earlier tests left, then so that deliberate errors do not leak into
// later ones.
class IndexFileTest : public ::testing::Test {
 protected:
  void SetUp() override { test::ResetErrorState(); }
  void TearDown() override { test::ResetErrorState(); }

  std::string Write(const Bytes& bytes, const std::string& name = "movie.mdx") {
    const std::string path = dir.file(name);
    test::WriteFileBytes(path, bytes);
    return path;
  }

  // Opens for reading only, with error checking off until quiet goes out of scope on return. Tests
  // that write call OpenIndexFile themselves.
  uint16_t Open(const Bytes& bytes, mdx::Fault& fault) {
    CheckErrorsOff quiet;
    return mdx::OpenIndexFile(Write(bytes), kAccessRead | kShareDenyNone, index, fault);
  }

  test::TempDir dir;
  mdx::IndexFile index;
};

TEST_F(IndexFileTest, OpensEveryKindOfTag) {
  const std::vector<MdxTag> tags_made = SampleTags();
  mdx::Fault fault;
  ASSERT_EQ(Open(test::BuildMdx("MOVIE", tags_made), fault), 0) << fault.reason;
  ASSERT_EQ(index.tags.size(), tags_made.size());
  const std::vector<test::MdxPlacement> places = test::PlaceMdx(tags_made);
  for (size_t n = 0; n < tags_made.size(); ++n) {
    const mdx::TagHeader& tag = *index.tags[n];
    SCOPED_TRACE(tags_made[n].name);
    EXPECT_EQ(tag.number, static_cast<int>(n + 1));
    EXPECT_EQ(tag.name, tags_made[n].name);
    EXPECT_EQ(tag.key_type, tags_made[n].type);
    EXPECT_EQ(tag.key_length, tags_made[n].key_length);
    EXPECT_EQ(tag.descending, tags_made[n].descending);
    EXPECT_EQ(tag.unique, tags_made[n].unique);
    EXPECT_EQ(tag.expression, tags_made[n].expression);
    EXPECT_EQ(tag.for_condition, tags_made[n].for_condition);
    EXPECT_EQ(tag.has_for, !tags_made[n].for_condition.empty());
    EXPECT_EQ(tag.root_page, places[n].root_page);
  }
  // Depth counts the levels including the leaves. In DEEP3, 100 keys at 3 a leaf make 34 leaves,
  // then 9 and 3 branches at 4 children each, then the root: 4 levels.
  EXPECT_EQ(places[7].depth, 2);
  EXPECT_EQ(places[8].depth, 4);
  EXPECT_EQ(places[9].depth, 3);
  // An entry is a 4-byte number followed by the key, rounded up to a multiple of 4: 4 + 6 gives 10
  // and so 12, while a 12-byte numeric key gives exactly 16. Entries start 8 bytes into the node,
  // so 84 of them end at 8 + 84 * 12 = 1016, which leaves room for the final 4-byte pointer but
  // not for another entry.
  EXPECT_EQ(index.tags[0]->entry_length, 12);
  EXPECT_EQ(index.tags[0]->max_keys, 84);
  EXPECT_EQ(index.tags[1]->entry_length, 16);
}

// An empty tag fails at First and gives an empty vector. A read error ends the loop just as the
// end of the tree does, so only error_state tells the two apart.
std::vector<uint32_t> WalkForward(mdx::TagCursor& cursor) {
  std::vector<uint32_t> records;
  for (bool on = cursor.First(); on; on = cursor.Next()) records.push_back(cursor.record());
  return records;
}

std::vector<uint32_t> WalkBackward(mdx::TagCursor& cursor) {
  std::vector<uint32_t> records;
  for (bool on = cursor.Last(); on; on = cursor.Prior()) records.push_back(cursor.record());
  return records;
}

TEST_F(IndexFileTest, WalksEveryTreeBothWaysInOrder) {
  const std::vector<MdxTag> tags_made = SampleTags();
  mdx::Fault fault;
  ASSERT_EQ(Open(test::BuildMdx("MOVIE", tags_made), fault), 0) << fault.reason;
  for (size_t n = 0; n < tags_made.size(); ++n) {
    SCOPED_TRACE(tags_made[n].name);
    std::vector<uint32_t> expected;
    for (const MdxEntry& entry : tags_made[n].entries) expected.push_back(entry.record);
    mdx::TagCursor cursor(index, *index.tags[n]);
    EXPECT_EQ(WalkForward(cursor), expected);
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(WalkBackward(cursor), expected);
    // At either end a step fails and keeps the position.
    if (!expected.empty()) {
      ASSERT_TRUE(cursor.Last());
      EXPECT_FALSE(cursor.Next());
      EXPECT_EQ(cursor.record(), tags_made[n].entries.back().record);
      ASSERT_TRUE(cursor.First());
      EXPECT_TRUE(cursor.at_first());
      EXPECT_FALSE(cursor.Prior());
      EXPECT_EQ(cursor.record(), tags_made[n].entries.front().record);
    }
  }
  // Running off either end is a normal result and must not be recorded as an error.
  EXPECT_EQ(error_state.ErrorCode, 0);
}

TEST_F(IndexFileTest, SeekLandsOnTheFirstKeyNotBelow) {
  const std::vector<MdxTag> tags_made = SampleTags();
  mdx::Fault fault;
  ASSERT_EQ(Open(test::BuildMdx("MOVIE", tags_made), fault), 0) << fault.reason;
  struct Case { size_t tag; std::vector<uint8_t> key; bool found; uint32_t record; };
  std::vector<uint8_t> between = CharKey("K0017", 6);
  between[5] = '!';  // after "K0017 ": lands on K0018
  std::vector<uint8_t> prefix(6, 0);
  std::memcpy(prefix.data(), "K003", 4);  // a zero-filled prefix precedes all its completions
  // In a descending tag high bytes come first, so the filler must be high: K000 followed by 0xFE
  // sorts before K0005, whereas K000 followed by zeros would sort after K0001.
  std::vector<uint8_t> down_prefix(6, 0xFE);
  std::memcpy(down_prefix.data(), "K000", 4);
  // YEAR has no 1945, so that seek lands on 1950, whose record is 1950 % 7 + 1 = 5. DOWN runs from
  // K0005 to K0001, so K0000 lies past its end, as Z does in the ascending TITLE. A seek that
  // finds nothing leaves the record at 0.
  const Case cases[] = {
      {0, CharKey("K0003", 6), true, 3},
      {0, CharKey("A", 6), true, 1},
      {0, CharKey("Z", 6), false, 0},
      {1, NumKey(1942), true, 1942 % 7 + 1},
      {1, NumKey(1945), true, 1950 % 7 + 1},
      {3, CharKey("K0004", 6), true, 4},
      {3, CharKey("K0000", 6), false, 0},
      {3, down_prefix, true, 5},  // the highest key that begins with K000
      {6, NumKey(1), false, 0},
      {7, CharKey("K0016", 6), true, 16},  // the last key of a leaf
      {7, CharKey("K0017", 6), true, 17},  // the first of the next
      {8, between, true, 18},
      {8, prefix, true, 30},
      {8, CharKey("K0100", 6), true, 100},
      {9, CharKey("K0061", 6), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(tags_made[c.tag].name + " seeking " + std::string(c.key.begin(), c.key.end()));
    mdx::TagCursor cursor(index, *index.tags[c.tag]);
    EXPECT_EQ(cursor.Seek(c.key.data()), c.found);
    EXPECT_EQ(cursor.record(), c.record);
  }
  // From a seek, the walk goes on in order across leaves.
  mdx::TagCursor cursor(index, *index.tags[8]);
  // With 3 keys a leaf, K0050 sits in the middle of the leaf from K0049 to K0051, so the ten steps
  // to K0060 cross three leaf boundaries.
  ASSERT_TRUE(cursor.Seek(CharKey("K0050", 6).data()));
  for (uint32_t expected = 51; expected <= 60; ++expected) {
    ASSERT_TRUE(cursor.Next());
    EXPECT_EQ(cursor.record(), expected);
  }
}

// Damage at a byte of the file, found from where the builder put things.
struct Damage {
  const char* what;
  size_t offset;
  std::vector<uint8_t> bytes;
};

// Takes the bytes by value, so the caller's good copy stays intact for the next case. Damage that
// reaches past the end grows the vector first, as std::copy would otherwise write outside it.
Bytes Damaged(Bytes bytes, const Damage& damage) {
  if (bytes.size() < damage.offset + damage.bytes.size()) bytes.resize(damage.offset + damage.bytes.size());
  std::copy(damage.bytes.begin(), damage.bytes.end(), bytes.begin() + static_cast<long>(damage.offset));
  return bytes;
}

std::vector<uint8_t> Le32(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 24)};
}

TEST_F(IndexFileTest, RefusesDamagedHeadersAtOpen) {
  const std::vector<MdxTag> tags_made = {CharTag("TITLE", 30, 4)};
  const Bytes good = test::BuildMdx("MOVIE", tags_made);
  const test::MdxPlacement place = test::PlaceMdx(tags_made)[0];
  const size_t anchor = place.header_page * 512;
  // Pages count from 0, so size / 512 is the first page number that does not exist.
  const uint32_t past_end = static_cast<uint32_t>(good.size() / 512);
  struct Case { Damage damage; uint16_t code; const char* reason; };
  // Offsets without anchor lie in the file header, where 512 + 32 holds the header page of tag 1.
  // A tag header covers two pages, so a root at header_page + 1 still overlaps it. An entry length
  // of 8 is too short for the 4-byte number and 6 key bytes. The numeric case alters only the
  // type, which leaves a key length of 6 that type N does not accept.
  const Case cases[] = {
      {{"version 3", 0, {3}}, 223, "version 3"},
      {{"48 tags", 28, {48}}, 222, "48 tags"},
      {{"255 tags", 28, {255}}, 222, "255 tags"},
      {{"block size 512", 22, {0x00, 0x02}}, 222, "block size 512"},
      {{"tag header past the end", 512 + 32, Le32(past_end)}, 222, "outside the file"},
      {{"tag header inside the file header", 512 + 32, Le32(2)}, 222, "outside the file"},
      {{"root page past the end", anchor, Le32(past_end)}, 222, "root page"},
      {{"root on its own tag header", anchor, Le32(place.header_page)}, 222, "lies on the header of tag 1"},
      {{"root across the tag header", anchor, Le32(place.header_page + 1)}, 222, "lies on the header of tag 1"},
      {{"key type X", anchor + 9, {'X'}}, 222, "key type"},
      {{"character key of 101 bytes", anchor + 12, {101, 0}}, 222, "key length"},
      {{"numeric key of 8 bytes", anchor + 9, {'N'}}, 222, "key length"},
      {{"entry shorter than its key", anchor + 18, {8, 0}}, 222, "entry length"},
      {{"no keys per node", anchor + 14, {0, 0}}, 222, "maximum keys"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage.what);
    mdx::Fault fault;
    EXPECT_EQ(Open(Damaged(good, c.damage), fault), c.code);
    EXPECT_EQ(fault.code, c.code);
    EXPECT_NE(fault.reason.find(c.reason), std::string::npos) << fault.reason;
  }
  for (size_t size : {size_t{0}, size_t{100}, size_t{3071}}) {
    SCOPED_TRACE(size);
    Bytes cut = good;
    cut.resize(size);
    mdx::Fault fault;
    EXPECT_EQ(Open(cut, fault), 222);
  }
}

// Another writer's tag may claim entries far longer than its keys, up to a whole node: inserting
// into it stays inside the node, and a tag whose leaves hold a single key, which no split can
// halve, is refused.
TEST_F(IndexFileTest, EntriesLongerThanTheirKeysAreInsertedInsideTheNodeOrRefused) {
  // With entries starting at byte 8, a node of 1024 bytes has room for 5 entries of 200 bytes, 2
  // of 500 and only 1 of 600. A split needs at least two, so 500 works, while 600 opens but is
  // refused on insert.
  struct Case { uint16_t entry_length; uint16_t code; };
  const Case cases[] = {{200, 0}, {500, 0}, {600, 222}};
  const std::vector<MdxTag> tags_made = {NewTag("TITLE", 'C', 6, "TITLE")};
  const size_t anchor = test::PlaceMdx(tags_made)[0].header_page * 512;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry_length);
    const Bytes bytes = Damaged(test::BuildMdx("MOVIE", tags_made),
                                {"entry length", anchor + 18,
                                 {static_cast<uint8_t>(c.entry_length), static_cast<uint8_t>(c.entry_length >> 8)}});
    mdx::Fault fault;
    ASSERT_EQ(mdx::OpenIndexFile(Write(bytes), kAccessReadWrite | kShareDenyNone, index, fault), 0) << fault.reason;
    CheckErrorsOff quiet;
    uint16_t failure = 0;
    constexpr uint32_t kKeys = 40;
    for (uint32_t n = 1; n <= kKeys && failure == 0; ++n) {
      bool inserted = false;
      mdx::TagChange change;
      // 17 and 40 share no factor, so n * 17 % 40 takes each value from 0 to 39 once, in the
      // scattered order 17, 34, 11, 28 and so on. There are no duplicates, and inserts fall
      // between existing keys as well as at the ends.
      const std::vector<uint8_t> key = CharKey("K" + ZeroPadNum(n * 17 % kKeys, 4), 6);
      failure = mdx::InsertEntry(index, *index.tags[0], key.data(), n, inserted, change);
    }
    EXPECT_EQ(failure, c.code);
    if (c.code != 0) {
      EXPECT_NE(error_state.ErrorMessage.find("a node holds only 1"), std::string::npos) << error_state.ErrorMessage;
      continue;
    }
    mdx::TagCursor cursor(index, *index.tags[0]);
    std::vector<std::string> keys;
    for (bool on = cursor.First(); on; on = cursor.Next()) keys.emplace_back(reinterpret_cast<const char*>(cursor.key()), 6);
    EXPECT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
    EXPECT_EQ(keys.size(), kKeys);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  }
}

// Node damage passes the open and shows only when a cursor reaches the node. The walk must then
// stop early, leave the code and name the tag in its message.
TEST_F(IndexFileTest, DamagedNodesEndTheWalkWithTheirCode) {
  // Depth 3: leaves of four keys under branches of four keys.
  const std::vector<MdxTag> tags_made = {CharTag("TITLE", 60, 4)};
  const Bytes good = test::BuildMdx("MOVIE", tags_made);
  const test::MdxPlacement place = test::PlaceMdx(tags_made)[0];
  ASSERT_EQ(place.depth, 3);
  const size_t root = place.root_page * 512;
  const size_t leaf = place.leaf_pages[2] * 512;
  const uint32_t past_end = static_cast<uint32_t>(good.size() / 512);
  struct Case { Damage damage; uint16_t code; const char* message; };
  // A node starts with its 16-bit key count, and its first child pointer is at byte 8. A count of
  // 85 is one more than fits, and 65535 is the highest the field can hold. A root that is its own
  // child would never lead down to a leaf.
  const Case cases[] = {
      {{"child past the end", root + 8, Le32(past_end)}, 222, "outside the file"},
      {{"child in the file header", root + 8, Le32(1)}, 222, "outside the file"},
      {{"child page 0", root + 8, Le32(0)}, 222, "Invalid Node Number (0)"},
      {{"key count above capacity", leaf, {85, 0}}, 222, "more than its 84"},
      {{"key count 65535", leaf, {0xFF, 0xFF}}, 222, "more than its 84"},
      {{"root is its own child", root + 8, Le32(place.root_page)}, 222, "its own descendant"},
      {{"child on the tag header", root + 8, Le32(place.header_page)}, 222, "lies on a tag header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage.what);
    mdx::Fault fault;
    ASSERT_EQ(Open(Damaged(good, c.damage), fault), 0) << fault.reason;
    mdx::TagCursor cursor(index, *index.tags[0]);
    cursor.label = "movie.mdx [tag: TITLE]";
    // error_state persists between cases, so without this reset a case could pass on the error of
    // the one before.
    test::ResetErrorState();
    // Checking stays off during the deliberate failure and comes back at the end of the loop body.
    // The checks between are EXPECT, which do not return early and so cannot skip that.
    SetCheckErrors(false);
    const std::vector<uint32_t> walked = WalkForward(cursor);
    EXPECT_LT(walked.size(), 60u);
    EXPECT_EQ(error_state.ErrorCode, c.code);
    EXPECT_NE(error_state.ErrorMessage.find(c.message), std::string::npos) << error_state.ErrorMessage;
    EXPECT_NE(error_state.ErrorMessage.find("movie.mdx [tag: TITLE]"), std::string::npos);
    SetCheckErrors(true);
  }
}

TEST_F(IndexFileTest, ACycleThroughASiblingDoesNotLoop) {
  // The last leaf points at its own parent branch by pretending to be one: its final pointer
  // leads back up, so every descent meets a page already on its path.
  const std::vector<MdxTag> tags_made = {CharTag("TITLE", 60, 4)};
  Bytes bytes = test::BuildMdx("MOVIE", tags_made);
  const test::MdxPlacement place = test::PlaceMdx(tags_made)[0];
  const size_t last_leaf = place.leaf_pages.back() * 512;
  // The final pointer follows the last entry. With 60 keys at 4 a leaf the last leaf is full, so
  // the pointer lies 8 + 12 * 4 = 56 bytes into the node, and it is set to the root page.
  const uint16_t keys = test::Get16(bytes, last_leaf);
  test::Put32(bytes, last_leaf + 8 + 12 * keys, place.root_page);
  mdx::Fault fault;
  ASSERT_EQ(Open(bytes, fault), 0);
  mdx::TagCursor cursor(index, *index.tags[0]);
  CheckErrorsOff quiet;
  WalkForward(cursor);
  EXPECT_EQ(error_state.ErrorCode, 222);
  WalkBackward(cursor);
  EXPECT_EQ(error_state.ErrorCode, 222);
}

TEST_F(IndexFileTest, MappedBlocksReachTheFileAtOnceWhileItGrowsPastEveryView) {
  // Read-write opens map the file; a read-only open cannot and goes through the descriptor.
  for (const uint8_t mode : {kAccessReadWrite, kAccessRead}) {
    SCOPED_TRACE(mode);
    const std::string path = Write(test::BuildMdx("MOVIE", {CharTag("TITLE", 5)}));
    mdx::Fault fault;
    ASSERT_EQ(mdx::OpenIndexFile(path, mode, index, fault), 0) << fault.reason;
    mdx::MapForExclusiveUse(index);
    EXPECT_EQ(index.mapped != 0, mode == kAccessReadWrite);
    // The first page past the present end, so each new block extends the file.
    const auto first = static_cast<uint32_t>(index.size / mdx::kPageSize);
    std::array<uint8_t, mdx::kBlockSize> block{};
    // 300 blocks take the file from a few kilobytes past 64, 128 and 256 KiB.
    for (uint32_t n = 0; n < 300; ++n) {
      const uint32_t page = first + n * mdx::kPagesPerBlock;
      block.fill(static_cast<uint8_t>(n));
      if (mode == kAccessRead) {
        EXPECT_NE(mdx::WriteIndexBlock(index, page, block.data(), block.size()), 0);
        break;
      }
      ASSERT_EQ(mdx::WriteIndexBlock(index, page, block.data(), block.size()), 0);
      // The earliest block is rewritten in place each time, through whatever view is current.
      block.fill(static_cast<uint8_t>(0xA0 + n % 16));
      ASSERT_EQ(mdx::WriteIndexBlock(index, first, block.data(), 16), 0);
    }
    if (mode == kAccessRead) continue;
    // Reads the file by its path while index is still open, so the bytes must have arrived without
    // waiting for a close.
    const Bytes seen = test::ReadFileBytes(path);
    ASSERT_EQ(seen.size(), mdx::PageOffset(first + 300 * mdx::kPagesPerBlock));
    EXPECT_EQ(index.mapped, seen.size());
    // The last rewrite was at n = 299, and 299 % 16 is 11, so this byte is 0xAB. Byte 16 lies
    // beyond the rewritten part and still holds the 0 that filled the first block.
    EXPECT_EQ(seen[mdx::PageOffset(first)], 0xA0 + 299 % 16);
    EXPECT_EQ(seen[mdx::PageOffset(first) + 16], 0);
    EXPECT_EQ(seen[mdx::PageOffset(first + 150 * mdx::kPagesPerBlock) + 100], 150);
    std::array<uint8_t, mdx::kBlockSize> read{};
    ASSERT_EQ(mdx::ReadIndexBlock(index, first + 299 * mdx::kPagesPerBlock, read.data(), fault), 0);
    EXPECT_EQ(read[mdx::kBlockSize - 1], 299 % 256);
    index = mdx::IndexFile{};
  }
}

TEST(MdxWrite, ComposesTheBytesTheLayoutDescribes) {
  // The library's writer and the test's own builder agree to the byte on headers and anchors.
  std::vector<MdxTag> tags_made = {CharTag("TITLE", 0), CharTag("ALPHA", 0), CharTag("ZED", 0),
                                   CharTag("BETA", 0), CharTag("TITLE2", 0)};
  tags_made[1].descending = true;
  tags_made[2] = NewTag("ZED", 'D', 8, "PREMIERE", "YEAR>1950");
  tags_made[3].unique = true;
  const Bytes built = test::BuildMdx("MOVIE", tags_made);
  const std::vector<test::MdxPlacement> places = test::PlaceMdx(tags_made);

  Bytes header(mdx::kHeaderSize);
  mdx::InitFileHeader(header.data(), "MOVIE", {2024, 5, 17});
  for (size_t n = 0; n < tags_made.size(); ++n) {
    mdx::PutTagEntry(header.data(), static_cast<int>(n + 1), tags_made[n].name, places[n].header_page, tags_made[n].type);
  }
  mdx::SetTagCount(header.data(), static_cast<int>(tags_made.size()));
  // The tags are empty, so each has a single root node of two pages. The last root plus 2 is
  // therefore the first page after everything in use.
  mdx::SetPageCounter(header.data(), places.back().root_page + 2);
  // Works from the header alone, so the names and the tag count have to be in it already.
  mdx::RebuildNameThreads(header.data());
  EXPECT_EQ(header, Bytes(built.begin(), built.begin() + mdx::kHeaderSize));
  // The name tree: TITLE at the root, ALPHA and BETA left, ZED and TITLE2 right.
  auto thread = [&](int tag, size_t byte) { return header[mdx::TagEntryOffset(tag) + byte]; };
  EXPECT_EQ(thread(0, mdx::kEntryRightThread), 1);
  EXPECT_EQ(thread(1, mdx::kEntryLeftThread), 2);
  EXPECT_EQ(thread(1, mdx::kEntryRightThread), 3);
  EXPECT_EQ(thread(2, mdx::kEntryRightThread), 4);
  EXPECT_EQ(thread(3, mdx::kEntryLeftThread), 5);
  EXPECT_EQ(thread(5, mdx::kEntryBackThread), 3);

  for (size_t n = 0; n < tags_made.size(); ++n) {
    SCOPED_TRACE(tags_made[n].name);
    Bytes block(mdx::kBlockSize);
    mdx::InitAnchor(block.data(), {places[n].root_page, tags_made[n].type, tags_made[n].key_length, tags_made[n].descending,
                                   tags_made[n].unique, tags_made[n].expression, tags_made[n].for_condition, false});
    const auto at = built.begin() + places[n].header_page * 512;
    EXPECT_EQ(block, Bytes(at, at + mdx::kBlockSize));
  }
}

TEST(MdxWrite, NodeEntriesStayInsideTheBlock) {
  Bytes node(mdx::kBlockSize + 16, 0xAA);  // a guard after the block
  mdx::ClearNode(node.data());
  const std::vector<uint8_t> key = CharKey("SMITH", 10);
  // 10 key bytes and the 4-byte number make 14, rounded up to 16, which leaves two bytes of
  // padding after each key.
  const uint16_t entry_length = mdx::EntryLengthFor(10);
  const uint16_t capacity = mdx::MaxKeysFor(entry_length);
  // Runs five entries past the capacity on purpose: PutEntry must not let them reach the guard.
  for (uint16_t entry = 0; entry < capacity + 5; ++entry) {
    mdx::PutEntry(node.data(), entry_length, entry, entry + 1, key.data(), 10);
  }
  // Position capacity is still valid for a pointer, the one after the last key. Position 200 would
  // start at byte 8 + 200 * 16 = 3208, far outside the block.
  mdx::PutPointer(node.data(), entry_length, capacity, 777);
  mdx::PutPointer(node.data(), entry_length, 200, 1);
  mdx::SetKeyCount(node.data(), capacity);
  EXPECT_TRUE(std::all_of(node.begin() + mdx::kBlockSize, node.end(), [](uint8_t b) { return b == 0xAA; }));
  const mdx::NodeView view(node.data(), entry_length);
  EXPECT_EQ(view.key_count(), capacity);
  EXPECT_EQ(view.pointer(capacity - 1), capacity);
  EXPECT_EQ(view.pointer(capacity), 777u);
  EXPECT_EQ(std::memcmp(view.key(3), "SMITH     ", 10), 0);
  EXPECT_EQ(view.key(3)[10], 0);  // padding
}

}  // namespace
}  // namespace sorvel
