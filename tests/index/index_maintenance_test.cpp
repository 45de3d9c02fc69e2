// Tags kept up to date by APPEND and REPLACE, checked against a model of each tag after every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/dbf4.h"
#include "engine/svcommon.h"
#include "index/index_state.h"
#include "index/mdx_format.h"
#include "index/svndx.h"
#include "index/tag_check.h"
#include "index/tag_cursor.h"
#include "index/tag_writer.h"
#include "tree_shape.h"
#include "support/table_bytes.h"
#include "support/test_support.h"

namespace sorvel {
namespace {

// NAME C(8), NUM N(4), LONG C(100): a long key makes nine keys a node, so a few hundred records
// already give a deep tree.
const std::vector<test::FieldSpec> kFields = {{"NAME", 'C', 8}, {"NUM", 'N', 4}, {"LONG", 'C', 100}};

// Rows are compared and stored by value, so a copy taken before an edit still holds the old field
// contents; the tests need that copy to tell the model what left a tag.
struct Row {
  std::string name;
  int num = 0;
  std::string long_text;
};

// The byte at slot[0] is the field's width and the text starts right after it. Blanking the whole
// width first wipes what a longer earlier value left behind: "N5" in NAME becomes "N5" and six
// blanks. Text longer than the field is cut, so the byte count never runs past the slot.
void SetText(int field, const std::string& text) {
  uint8_t* slot = FieldAddress(field);
  std::memset(slot + 1, ' ', slot[0]);
  std::memcpy(slot + 1, text.data(), std::min<size_t>(text.size(), slot[0]));
}

// NUM goes into its slot as a four-byte binary integer, not as digits, and memcpy asks nothing of
// the slot's alignment.
void SetRow(const Row& row) {
  SetText(1, row.name);
  const int32_t num = row.num;
  std::memcpy(FieldAddress(2), &num, sizeof num);
  SetText(3, row.long_text);
}

// Resizing also cuts: text longer than `length` loses its tail, the same way SetText cuts it, so
// model and table keep the same value.
std::string Padded(std::string text, size_t length) {
  text.resize(length, ' ');
  return text;
}

// A tag as the model sees it: which records it holds and in what order their values must run.
struct ModelTag {
  TagDefinition definition;
  int field = 1;                    // 1 NAME, 2 NUM, 3 LONG
  // Null means the tag has no condition and takes every record. When set, it must say the same as
  // the text in `definition`, since the model never parses that text.
  bool (*condition)(const Row&) = nullptr;
  // A multiset of pairs, so one value may occur under many records. Comparing two such sets
  // ignores the order of records with equal values.
  std::multiset<std::pair<std::string, uint32_t>> entries;  // value in ascending order, record
  std::map<std::string, uint32_t> holders;                  // unique tags: the key's record

  // Gives text whose byte order is the order of the values. Numbers are filled with zeros to six
  // digits, so 45 becomes "000045" and sorts before "000300"; without the zeros "45" would sort
  // after "300". This holds for the values 0 to 999 that the random rows use.
  std::string Value(const Row& row) const {
    if (field == 1) return Padded(row.name, 8);
    if (field == 3) return Padded(row.long_text, 100);
    char text[16];
    std::snprintf(text, sizeof text, "%06d", row.num);
    return text;
  }
  bool Holds(const Row& row) const { return !condition || condition(row); }

  void Add(const Row& row, uint32_t record) {
    if (!Holds(row)) return;
    const std::string value = Value(row);
    if (definition.unique) {
      // emplace leaves an existing holder in place, so a later record with the same key is dropped
      // from the model altogether and gets no entry.
      if (!holders.emplace(value, record).second) return;
    }
    entries.emplace(value, record);
  }
  // `rows` holds every record as it is now; in a unique tag the first other record that still
  // makes the key takes the place of the one that leaves it.
  void Remove(const Row& row, uint32_t record, const std::vector<Row>& rows) {
    if (!Holds(row)) return;
    const std::string value = Value(row);
    if (definition.unique) {
      const auto held = holders.find(value);
      // A record that makes the key without holding it was never entered, so there is nothing to
      // take out.
      if (held == holders.end() || held->second != record) return;
      holders.erase(held);
    }
    // Erases one entry through its iterator, not all equal ones. The entry must exist, so `row`
    // has to be exactly the row that was added under this record; erasing end() would be
    // undefined.
    entries.erase(entries.find({value, record}));
    if (!definition.unique) return;
    // Scans from record 1, so the lowest record number wins. If record 3 gives up a key that
    // records 7 and 9 also make, 7 becomes the holder. The leaving record is skipped because
    // Replace adds it afterwards under its new value.
    for (uint32_t n = 1; n <= rows.size(); ++n) {
      if (n == record || !Holds(rows[n - 1]) || Value(rows[n - 1]) != value) continue;
      Add(rows[n - 1], n);
      break;
    }
  }
  // `rows` may be left out for tags that are not unique, because Remove reads it just when a key's
  // place falls free. For a unique tag it must already hold the new row.
  void Replace(const Row& before, const Row& after, uint32_t record,
               const std::vector<Row>& rows = {}) {
    // A record also moves when its value stays and the condition changes its answer: NUM going
    // from 200 to 900 brings an unchanged NAME into a tag for NUM>500. If neither changes, a
    // unique tag's holder keeps its place.
    const bool moved = Value(before) != Value(after) || Holds(before) != Holds(after);
    if (!moved) return;
    Remove(before, record, rows);
    Add(after, record);
  }
};

// Mixes ascending and descending, unique and plain, with and without a condition. The position in
// this vector matters: ExpectAgrees pairs it with the open index's tags by number, and Depth(4)
// means LONGD. Each lambda must match the condition text beside it.
std::vector<ModelTag> ModelTags() {
  std::vector<ModelTag> tags(5);
  tags[0].definition = {"NAME", "NAME", "", false, false};
  tags[0].field = 1;
  tags[1].definition = {"ULONG", "LONG", "", false, true};
  tags[1].field = 3;
  tags[2].definition = {"DNUM", "NUM", "NUM>300", true, false};
  tags[2].field = 2;
  tags[2].condition = [](const Row& r) { return r.num > 300; };
  tags[3].definition = {"LONGD", "LONG", "NUM<700", true, false};
  tags[3].field = 3;
  tags[3].condition = [](const Row& r) { return r.num < 700; };
  tags[4].definition = {"UNAMED", "NAME", "NUM>500", true, true};
  tags[4].field = 1;
  tags[4].condition = [](const Row& r) { return r.num > 500; };
  return tags;
}

class IndexMaintenanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetErrorState();
    table = dir.file("people.dbf");
  }
  // Runs before the fixture's members are destroyed, so the areas are closed while `dir` still
  // exists.
  void TearDown() override {
    CloseAllAreas();
    test::ResetErrorState();
  }

  // Writes the table, builds the tags through MakeIndex and opens the result, filling the models
  // from the same rows. Being a void function, it can use ASSERT, but a failure just returns from
  // here; callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
  void CreateIndexed(const std::vector<Row>& rows, std::vector<ModelTag>& tags) {
    std::vector<std::string> records;
    for (const Row& r : rows) {
      char num[8];
      // In the file NUM is text, right-aligned in four places. A number of five digits would make
      // the record longer than its fields.
      std::snprintf(num, sizeof num, "%4d", r.num);
      records.push_back(Padded(r.name, 8) + num + Padded(r.long_text, 100));
    }
    test::WriteFileBytes(table, test::StandardTable(0x03, kFields, records));
    Select(1);
    USE(table + " EXCLUSIVE");
    ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
    std::vector<TagDefinition> definitions;
    for (ModelTag& tag : tags) {
      definitions.push_back(tag.definition);
      // Adds rows in record order, which makes the first record with a key its holder in a unique
      // tag.
      for (size_t n = 0; n < rows.size(); ++n) tag.Add(rows[n], static_cast<uint32_t>(n + 1));
    }
    ASSERT_TRUE(MakeIndex(definitions, "")) << error_state.ErrorMessage;
    ASSERT_TRUE(SetIndexTo("")) << error_state.ErrorMessage;
  }

  // The record buffer is filled before APPEND stores it. The row must be pushed to `rows` and the
  // models by the caller, after this has succeeded.
  void Append(const Row& row) {
    ClearRecord();
    SetRow(row);
    APPEND();
    ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
  }
  // Writes all three fields, changed or not, so it is up to REPLACE to find out which tags are
  // affected. GO comes first, as it picks the record that is rewritten.
  void Replace(uint32_t record, const Row& row) {
    GO(record);
    SetRow(row);
    REPLACE();
    ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
  }

  // Every tag walked with a fresh cursor agrees with its model: the same records, values in the
  // tag's order.
  void ExpectAgrees(const std::vector<ModelTag>& tags, const std::vector<Row>& rows, int step) {
    IndexState* state = OpenIndexState();
    ASSERT_NE(state, nullptr);
    for (size_t n = 0; n < tags.size(); ++n) {
      const ModelTag& model = tags[n];
      mdx::TagCursor cursor(state->file, state->tags[n]->header());
      std::multiset<std::pair<std::string, uint32_t>> walked;
      std::string previous;
      for (bool on = cursor.First(); on; on = cursor.Next()) {
        const uint32_t record = cursor.record();
        // Checked before the number is used as an index: record 0 or one past the end would read
        // outside `rows`.
        ASSERT_TRUE(record >= 1 && record <= rows.size()) << model.definition.name << " step " << step;
        const std::string value = model.Value(rows[record - 1]);
        // The first entry has no predecessor. Without this guard the empty `previous` would fail
        // the descending test against any non-empty value.
        if (!walked.empty()) {
          // Equal neighbours pass in both directions, because the model says nothing about the
          // order among equal values.
          const bool in_order = model.definition.descending ? previous >= value : previous <= value;
          ASSERT_TRUE(in_order) << model.definition.name << " step " << step << " record " << record;
        }
        // For text fields the stored key bytes must be the padded value itself. Numeric keys are
        // left out, since the model's zero-filled digits are a sorting aid and not the stored
        // form.
        if (model.field != 2) {
          ASSERT_EQ(std::string(reinterpret_cast<const char*>(cursor.key()), value.size()), value)
              << model.definition.name << " step " << step;
        }
        previous = value;
        walked.emplace(value, record);
      }
      // A walk that stopped on an error would otherwise look like one that reached the end.
      ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
      ASSERT_EQ(walked, model.entries) << model.definition.name << " step " << step;
    }
  }

  // Counts levels by following the first child from the root down to a leaf, so a root that is
  // itself a leaf gives 1. Tags are numbered from 1 here. EXPECT is used because ASSERT cannot
  // stand in a function that returns a value.
  int Depth(int tag) {
    IndexState* state = OpenIndexState();
    const mdx::TagHeader& header = state->tags[tag - 1]->header();
    std::array<uint8_t, mdx::kBlockSize> node{};
    uint32_t page = header.root_page;
    for (int depth = 1;; ++depth) {
      mdx::Fault fault;
      EXPECT_EQ(mdx::LoadNode(state->file, header, page, node.data(), fault), 0);
      const mdx::NodeView view(node.data(), header.entry_length);
      if (view.is_leaf()) return depth;
      page = view.pointer(0);
    }
  }

  test::TempDir dir;
  std::string table;
};

TEST_F(IndexMaintenanceTest, RandomAppendsAndReplacesAgreeWithTheModelAfterEveryStep) {
  // The fixed seed and the plain modulo in `pick` give the same sequence on every run and with
  // every standard library, so a failing step number can be reproduced.
  std::mt19937 random(20261222);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto any_row = [&] {
    Row row;
    row.name = "N" + std::to_string(pick(60));
    row.num = pick(1000);
    // A shared prefix makes the comparisons run long; many values repeat.
    row.long_text = std::string(60, 'x') + std::to_string(pick(400));
    return row;
  };
  std::vector<Row> rows;
  std::vector<ModelTag> tags = ModelTags();
  ASSERT_NO_FATAL_FAILURE(CreateIndexed(rows, tags));
  ASSERT_NO_FATAL_FAILURE(ExpectAgrees(tags, rows, 0));
  for (int step = 1; step <= 1600; ++step) {
    // With no rows yet there is nothing to rewrite, so the first step always appends; later about
    // six steps in ten do.
    if (rows.empty() || pick(10) < 6) {
      const Row row = any_row();
      ASSERT_NO_FATAL_FAILURE(Append(row));
      rows.push_back(row);
      for (ModelTag& tag : tags) tag.Add(row, static_cast<uint32_t>(rows.size()));
    } else {
      const uint32_t record = static_cast<uint32_t>(pick(static_cast<int>(rows.size())) + 1);
      Row row = rows[record - 1];
      const Row before = row;
      // One field, all of them, or none: a rewrite without a change leaves the tags alone.
      switch (pick(5)) {
        case 0: row.name = any_row().name; break;
        case 1: row.num = any_row().num; break;
        case 2: row.long_text = any_row().long_text; break;
        case 3: row = any_row(); break;
        default: break;
      }
      ASSERT_NO_FATAL_FAILURE(Replace(record, row)) << "step " << step << " record " << record;
      // The new row goes in before the models are updated, because a unique tag looks through
      // `rows` for the next holder and must see current values.
      rows[record - 1] = row;
      for (ModelTag& tag : tags) tag.Replace(before, row, record, rows);
    }
    ASSERT_NO_FATAL_FAILURE(ExpectAgrees(tags, rows, step));
  }
  EXPECT_GE(Depth(4), 4);  // the descending LONG tag split at every level on the way
  for (const TagCheck& check : CheckIndexTags()) EXPECT_EQ(check.fault, "") << check.name;
  // Splits leave no branch with the maximum keys: other readers would take it for a leaf.
  IndexState* state = OpenIndexState();
  for (const auto& tag : state->tags) {
    const test::TreeShape shape = test::ShapeOf(state->file, tag->header());
    EXPECT_EQ(shape.fault, 0) << tag->header().name;
    EXPECT_LT(shape.fullest_branch, tag->header().max_keys) << tag->header().name;
  }
  // What was written is what a fresh open reads.
  ASSERT_TRUE(SetIndexTo(""));
  ASSERT_NO_FATAL_FAILURE(ExpectAgrees(tags, rows, -1));
}

uint32_t RootPage(int tag) { return OpenIndexState()->tags[tag - 1]->header().root_page; }

TEST_F(IndexMaintenanceTest, AFullRootLeafSplitsUnderANewRootAtTheEndOfTheFile) {
  std::vector<ModelTag> tags(1);
  tags[0].definition = {"NAME", "NAME", "", false, false};
  ASSERT_NO_FATAL_FAILURE(CreateIndexed({}, tags));
  const uint32_t leaf = RootPage(1);
  // K100 to K183 have the same length and arrive in ascending order, so each append lands at the
  // end of the leaf.
  for (int n = 0; n < 84; ++n) ASSERT_NO_FATAL_FAILURE(Append({"K" + std::to_string(100 + n), 1, ""}));
  EXPECT_EQ(RootPage(1), leaf);  // 84 keys fill the leaf
  ASSERT_NO_FATAL_FAILURE(Append({"Z", 1, ""}));
  const uint64_t size = std::filesystem::file_size(dir.file("people.mdx"));
  // File size over page size is the number of pages; taking off one block's pages gives the first
  // page of the last block, which is where the new root must lie.
  EXPECT_EQ(RootPage(1), size / mdx::kPageSize - mdx::kPagesPerBlock);
  EXPECT_EQ(Depth(1), 2);
  // The halves: 42 keys stay, 42 and the new last key go right.
  IndexState* state = OpenIndexState();
  std::array<uint8_t, mdx::kBlockSize> node{};
  mdx::Fault fault;
  // Loads the page that was the root before the split. It remains in use as the left half, so of
  // 85 keys it holds 42 and the right leaf 43.
  ASSERT_EQ(mdx::LoadNode(state->file, state->tags[0]->header(), leaf, node.data(), fault), 0);
  EXPECT_EQ(mdx::Get16(node.data()), 42);
  // The cursor rests on the new entry.
  EXPECT_EQ(RecNo(), 85u);
  SKIP(-1);
  EXPECT_EQ(RecNo(), 84u);
}

TEST_F(IndexMaintenanceTest, EqualKeysGoFirstAndAUniqueTagKeepsTheFirstHolder) {
  std::vector<ModelTag> tags(2);
  tags[0].definition = {"NAME", "NAME", "", false, false};
  tags[1].definition = {"UNAME", "NAME", "", false, true};
  ASSERT_NO_FATAL_FAILURE(CreateIndexed({{"B", 1, ""}, {"A", 2, ""}}, tags));
  ASSERT_NO_FATAL_FAILURE(Append({"B", 3, ""}));
  SetOrderToTag("NAME");
  std::vector<uint32_t> order;
  for (GoTop(); !dEOF(); SKIP(1)) order.push_back(RecNo());
  // "A" belongs to record 2. Of the two "B" entries the newly appended record 3 comes before
  // record 1.
  EXPECT_EQ(order, (std::vector<uint32_t>{2, 3, 1}));
  SetOrderToTag("UNAME");
  order.clear();
  for (GoTop(); !dEOF(); SKIP(1)) order.push_back(RecNo());
  // Record 1 already holds "B", so record 3 gets no entry here at all.
  EXPECT_EQ(order, (std::vector<uint32_t>{2, 1}));
}

TEST_F(IndexMaintenanceTest, RewritesWithoutKeyChangesAndDeletionsLeaveTheIndexUntouched) {
  std::vector<ModelTag> tags = ModelTags();
  ASSERT_NO_FATAL_FAILURE(CreateIndexed({{"A", 400, "x"}, {"B", 800, "y"}}, tags));
  const test::Bytes before = test::ReadFileBytes(dir.file("people.mdx"));
  ASSERT_NO_FATAL_FAILURE(Replace(1, {"A", 400, "x"}));
  GO(2);
  DeleteRec();
  RecallRec();
  DeleteRec();
  EXPECT_EQ(error_state.ErrorCode, 0);
  // Compares the whole file byte for byte, so even a rewritten counter or header field would show.
  EXPECT_EQ(test::ReadFileBytes(dir.file("people.mdx")), before);
  for (const TagCheck& check : CheckIndexTags()) EXPECT_EQ(check.fault, "") << check.name;
}

TEST_F(IndexMaintenanceTest, AForTagEmptiedByRewritesReportsBothEndsUntilARecordEntersAgain) {
  std::vector<ModelTag> tags(1);
  // The model's own condition stays unset: both starting rows qualify, and this test never
  // compares against the model afterwards.
  tags[0].definition = {"HIGH", "NAME", "NUM>500", false, false};
  ASSERT_NO_FATAL_FAILURE(CreateIndexed({{"A", 600, ""}, {"B", 700, ""}}, tags));
  // File offset of the flag that tells whether a conditional tag holds keys: the start of the
  // tag's header page plus the flag's place in it.
  const size_t for_byte = mdx::PageOffset(OpenIndexState()->tags[0]->header().header_page) + mdx::kAnchorForHasKeys;
  EXPECT_EQ(test::ReadFileBytes(dir.file("people.mdx"))[for_byte], 1);
  Set_Order_To(0);  // records outside the tag are reached in natural order
  ASSERT_NO_FATAL_FAILURE(Replace(1, {"A", 100, ""}));
  ASSERT_NO_FATAL_FAILURE(Replace(2, {"B", 200, ""}));
  EXPECT_EQ(test::ReadFileBytes(dir.file("people.mdx"))[for_byte], 0);
  Set_Order_To(1);
  GoTop();
  EXPECT_TRUE(dBOF() && dEOF());
  // The key stays the same; the condition alone brings the record back.
  Set_Order_To(0);
  ASSERT_NO_FATAL_FAILURE(Replace(2, {"B", 900, ""}));
  EXPECT_EQ(test::ReadFileBytes(dir.file("people.mdx"))[for_byte], 1);
  Set_Order_To(1);
  GoTop();
  EXPECT_EQ(RecNo(), 2u);
  SKIP(1);
  EXPECT_TRUE(dEOF());
  for (const TagCheck& check : CheckIndexTags()) EXPECT_EQ(check.fault, "") << check.name;
  // In natural order a record the controlling tag leaves out stays current once appended.
  Set_Order_To(0);
  ASSERT_NO_FATAL_FAILURE(Append({"C", 5, ""}));
  EXPECT_EQ(RecNo(), 3u);
  EXPECT_FALSE(dEOF());
}

TEST_F(IndexMaintenanceTest, RecordsLeavingTheTagEmptyLeavesAndTheTreeLosesLevels) {
  std::vector<Row> rows;
  // 7 and 300 share no factor, so n * 7 % 300 takes each value from 0 to 299 once. The keys A1000
  // to A1299 are distinct but scattered: record 2 gets A1007, and A1001 comes at record 44.
  for (int n = 0; n < 300; ++n) rows.push_back({"A", 1, "A" + std::to_string(1000 + n * 7 % 300)});
  std::vector<ModelTag> tags(1);
  tags[0].definition = {"LONG", "LONG", "NUM>0", false, false};
  tags[0].field = 3;
  tags[0].condition = [](const Row& r) { return r.num > 0; };
  ASSERT_NO_FATAL_FAILURE(CreateIndexed(rows, tags));
  Set_Order_To(0);
  EXPECT_GE(Depth(1), 3);
  // Works both ways: 0 fails NUM>0 and takes the record out, 5 brings it back. The tag is not
  // unique, so the model needs no `rows`.
  auto leave = [&](uint32_t record, int num) {
    Row row = rows[record - 1];
    const Row before = row;
    row.num = num;
    ASSERT_NO_FATAL_FAILURE(Replace(record, row));
    rows[record - 1] = row;
    tags[0].Replace(before, row, record);
  };
  // All records but one leave, in an order that empties leaves on both sides and in between.
  for (uint32_t record = 1; record <= 299; ++record) {
    ASSERT_NO_FATAL_FAILURE(leave(record, 0));
    if (record % 10 == 0) {
      ASSERT_NO_FATAL_FAILURE(ExpectAgrees(tags, rows, static_cast<int>(record)));
    }
  }
  ASSERT_NO_FATAL_FAILURE(ExpectAgrees(tags, rows, -1));
  // Just record 300 with key A1293 is left, and a single leaf is enough for it.
  EXPECT_EQ(Depth(1), 1);  // every branch left with one child gave way to it
  ASSERT_NO_FATAL_FAILURE(leave(300, 0));
  Set_Order_To(1);
  GoTop();
  EXPECT_TRUE(dBOF() && dEOF());
  Set_Order_To(0);
  // The emptied tree takes records again.
  for (uint32_t record = 1; record <= 300; record += 3) ASSERT_NO_FATAL_FAILURE(leave(record, 5));
  ASSERT_NO_FATAL_FAILURE(ExpectAgrees(tags, rows, -2));
  for (const TagCheck& check : CheckIndexTags()) EXPECT_EQ(check.fault, "") << check.name;
  ASSERT_TRUE(SetIndexTo(""));
  ASSERT_NO_FATAL_FAILURE(ExpectAgrees(tags, rows, -3));
}

TEST_F(IndexMaintenanceTest, ABranchOverASingleChildEmptiesWithItAndTheTreeTakesKeysAgain) {
  // A damaged file: the root is a branch without keys over the one leaf, nested twice.
  std::vector<ModelTag> tags(1);
  tags[0].definition = {"HIGH", "NAME", "NUM>500", false, false};
  tags[0].condition = [](const Row& r) { return r.num > 500; };
  std::vector<Row> rows = {{"A", 600, ""}};
  ASSERT_NO_FATAL_FAILURE(CreateIndexed(rows, tags));
  const uint32_t leaf = RootPage(1);
  const size_t anchor = mdx::PageOffset(OpenIndexState()->tags[0]->header().header_page);
  // The index is closed before its file is changed on disk and opened again afterwards, so the
  // altered pages are read afresh.
  CloseIndex();
  test::Bytes bytes = test::ReadFileBytes(dir.file("people.mdx"));
  uint32_t child = leaf;
  // Each pass adds a zeroed block at the end, which means a key count of 0, and stores one child
  // pointer in it. The first block points to the leaf, the second to the first block, and `child`
  // ends up as the new root.
  for (int level = 0; level < 2; ++level) {
    const auto page = static_cast<uint32_t>(bytes.size() / mdx::kPageSize);
    bytes.resize(bytes.size() + mdx::kBlockSize, 0);
    test::Put32(bytes, mdx::PageOffset(page) + mdx::kNodeEntries, child);
    child = page;
  }
  test::Put32(bytes, anchor + mdx::kAnchorRootPage, child);
  // The page counter must follow the two added blocks, or it would no longer match the file's
  // size.
  test::Put32(bytes, mdx::kPageCounter, static_cast<uint32_t>(bytes.size() / mdx::kPageSize));
  test::WriteFileBytes(dir.file("people.mdx"), bytes);
  ASSERT_TRUE(SetIndexTo("")) << error_state.ErrorMessage;
  EXPECT_EQ(Depth(1), 3);

  Set_Order_To(0);
  ASSERT_NO_FATAL_FAILURE(Replace(1, {"A", 100, ""}));  // leaves the tag: every level empties
  // The model is told before rows[0] is overwritten, since rows[0] still supplies the old row.
  tags[0].Replace(rows[0], {"A", 100, ""}, 1);
  rows[0] = {"A", 100, ""};
  EXPECT_EQ(Depth(1), 1);
  EXPECT_EQ(test::ReadFileBytes(dir.file("people.mdx"))[anchor + mdx::kAnchorForHasKeys], 0);
  ASSERT_NO_FATAL_FAILURE(ExpectAgrees(tags, rows, 1));
  ASSERT_NO_FATAL_FAILURE(Replace(1, {"B", 900, ""}));
  tags[0].Replace(rows[0], {"B", 900, ""}, 1);
  rows[0] = {"B", 900, ""};
  ASSERT_NO_FATAL_FAILURE(ExpectAgrees(tags, rows, 2));
  for (const TagCheck& check : CheckIndexTags()) EXPECT_EQ(check.fault, "") << check.name;
}

}  // namespace
}  // namespace sorvel
