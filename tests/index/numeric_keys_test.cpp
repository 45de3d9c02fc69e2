// Numeric tags over values of 1 to 20 digits with up to 10 decimals, kept through appends and
// rewrites and checked, walk and Find alike, against a model that computes on decimal values.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/dbf4.h"
#include "engine/svcommon.h"
#include "index/index_state.h"
#include "index/svndx.h"
#include "index/tag_check.h"
#include "index/tag_cursor.h"
#include "support/table_bytes.h"
#include "support/test_support.h"

namespace sorvel {
namespace {

// A value scaled by 10^10: 20 digits and 10 decimals fit in 30 digits.
using Scaled = __int128;
constexpr int kScale = 10;

// A: whole numbers of up to 20 digits; B: 9 digits and 10 decimals; C: a float field; D: small
// numbers for the expression tags, whose sums stay exact in a double.
const std::vector<test::FieldSpec> kFields = {
    {"A", 'N', 20, 0}, {"B", 'N', 20, 10}, {"C", 'F', 20, 4}, {"D", 'N', 12, 3}};

Scaled Power10(int n) {
  Scaled p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// The field text (right-aligned, `decimals` places) of a scaled value.
std::string FieldText(Scaled value, const test::FieldSpec& field) {
  const bool negative = value < 0;
  Scaled magnitude = negative ? -value : value;
  magnitude /= Power10(kScale - field.decimals);
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude != 0);
  if (digits.size() <= field.decimals) digits.insert(0, field.decimals + 1 - digits.size(), '0');
  if (field.decimals > 0) digits.insert(digits.size() - field.decimals, ".");
  if (negative) digits.insert(digits.begin(), '-');
  return std::string(field.length - digits.size(), ' ') + digits;
}

using Row = std::vector<Scaled>;  // one value a field

struct ModelTag {
  TagDefinition definition;
  Scaled (*value)(const Row&);
  bool (*holds)(const Row&) = nullptr;
  std::map<Scaled, uint32_t> holders;  // unique tags: who holds each key

  bool Holds(const Row& row) const { return !holds || holds(row); }
};

std::vector<ModelTag> ModelTags() {
  return {
      {{"A", "A", "", false, false}, [](const Row& r) { return r[0]; }},
      {{"UA", "A", "", false, true}, [](const Row& r) { return r[0]; }},
      {{"DB", "B", "", true, false}, [](const Row& r) { return r[1]; }},
      {{"UB", "B", "A>0", false, true}, [](const Row& r) { return r[1]; },
       [](const Row& r) { return r[0] > 0; }},
      {{"C", "C", "", false, false}, [](const Row& r) { return r[2]; }},
      {{"DTIMES", "D*1", "", false, false}, [](const Row& r) { return r[3]; }},
      {{"UDSUM", "D+D", "", false, true}, [](const Row& r) { return r[3] + r[3]; }},
      {{"DNEG", "-D", "", false, false}, [](const Row& r) { return -r[3]; }},
  };
}

class NumericKeysTest : public ::testing::Test {
 protected:
  void SetUp() override { test::ResetErrorState(); }
  void TearDown() override {
    CloseAllAreas();
    test::ResetErrorState();
  }

  // Values that collide often: a pool of random ones, their neighbours in the last place, and
  // fresh ones.
  Scaled AnyValue(size_t field) {
    const test::FieldSpec& field_spec = kFields[field];
    // Digits before the point, the sign taking one place of a negative value.
    const int whole_digits = field_spec.length - (field_spec.decimals ? field_spec.decimals + 1 : 0);
    const Scaled step = Power10(kScale - field_spec.decimals);
    const Scaled limit = (Power10(whole_digits - 1 + field_spec.decimals) - 1) * step;  // either sign
    auto fresh = [&] {
      const bool negative = random_() % 3 == 0;
      const int most = whole_digits - (negative ? 1 : 0) + field_spec.decimals;
      const int digits = 1 + static_cast<int>(random_() % static_cast<unsigned>(most));
      Scaled units = 0;
      for (int i = 0; i < digits; ++i) units = units * 10 + static_cast<int>(random_() % 10);
      return (negative ? -units : units) * step;
    };
    std::vector<Scaled>& pool = pools_[field];
    if (pool.empty()) {
      for (int i = 0; i < 12; ++i) pool.push_back(fresh());
      pool.push_back(0);
    }
    switch (random_() % 4) {
      case 0: return fresh();
      case 1: return std::clamp(pool[random_() % pool.size()] + step, -limit, limit);
      default: return pool[random_() % pool.size()];
    }
  }
  Row AnyRow() {
    Row row;
    for (size_t f = 0; f < kFields.size(); ++f) row.push_back(AnyValue(f));
    return row;
  }

  void PutRow(const Row& row) {
    Workarea* area = CurrentWorkarea();
    for (size_t f = 0; f < kFields.size(); ++f) {
      const std::string text = FieldText(row[f], kFields[f]);
      std::copy(text.begin(), text.end(), area->dbf.record.begin() + area->dbf.fields[f].offset);
    }
    RecordToTyped();
  }

  void Add(ModelTag& tag, uint32_t record) {
    const Row& row = rows_[record - 1];
    if (tag.definition.unique && tag.Holds(row)) tag.holders.emplace(tag.value(row), record);
  }
  // The record has its new values already; a unique key it held passes to the first other
  // record that makes it.
  void Move(ModelTag& tag, const Row& before, uint32_t record) {
    if (!tag.definition.unique) return;
    const Row& after = rows_[record - 1];
    if (tag.value(before) == tag.value(after) && tag.Holds(before) == tag.Holds(after)) return;
    const auto held = tag.holders.find(tag.value(before));
    if (tag.Holds(before) && held != tag.holders.end() && held->second == record) {
      tag.holders.erase(held);
      for (uint32_t n = 1; n <= rows_.size(); ++n) {
        if (n != record && tag.Holds(rows_[n - 1]) && tag.value(rows_[n - 1]) == tag.value(before)) {
          tag.holders.emplace(tag.value(before), n);
          break;
        }
      }
    }
    Add(tag, record);
  }

  // Each tag walked holds exactly the model's entries in the order of their decimal values.
  void ExpectTagsAgree(const std::vector<ModelTag>& tags, int step) {
    IndexState* state = OpenIndexState();
    ASSERT_NE(state, nullptr);
    for (size_t n = 0; n < tags.size(); ++n) {
      const ModelTag& tag = tags[n];
      SCOPED_TRACE(tag.definition.name + " at step " + std::to_string(step));
      std::multiset<std::pair<Scaled, uint32_t>> expected;
      if (tag.definition.unique) {
        for (const auto& [value, record] : tag.holders) expected.emplace(value, record);
      } else {
        for (uint32_t r = 1; r <= rows_.size(); ++r) {
          if (tag.Holds(rows_[r - 1])) expected.emplace(tag.value(rows_[r - 1]), r);
        }
      }
      mdx::TagCursor cursor(state->file, state->tags[n]->header());
      std::multiset<std::pair<Scaled, uint32_t>> walked;
      bool first = true;
      Scaled previous = 0;
      for (bool on = cursor.First(); on; on = cursor.Next()) {
        ASSERT_TRUE(cursor.record() >= 1 && cursor.record() <= rows_.size());
        const Scaled value = tag.value(rows_[cursor.record() - 1]);
        if (!first) ASSERT_TRUE(tag.definition.descending ? previous >= value : previous <= value);
        first = false;
        previous = value;
        walked.emplace(value, cursor.record());
      }
      ASSERT_EQ(walked, expected);
    }
  }

  // Find of every value's text lands on a record of that value (the holder in a unique tag);
  // a value no record makes is not found.
  void ExpectFindsAgree(const std::vector<ModelTag>& tags) {
    for (const ModelTag& tag : tags) {
      SetOrderToTag(tag.definition.name);
      std::set<Scaled> values;
      for (const Row& row : rows_) {
        if (tag.Holds(row)) values.insert(tag.value(row));
      }
      for (Scaled value : values) {
        const std::string text = FieldText(value, {"", 'N', 40, kScale});
        SCOPED_TRACE(tag.definition.name + " finding" + text);
        Find(text);
        ASSERT_TRUE(index_search.IndexFound);
        ASSERT_EQ(tag.value(rows_[RecNo() - 1]), value);
        if (tag.definition.unique) ASSERT_EQ(RecNo(), tag.holders.at(value));
      }
      // Beyond the largest by a digit any key keeps.
      const Scaled largest = *values.rbegin();
      const Scaled absent = largest < 0 ? 0 : largest * 2 + Power10(kScale);
      Find(FieldText(absent, {"", 'N', 40, kScale}));
      EXPECT_FALSE(index_search.IndexFound) << tag.definition.name;
    }
  }

  std::mt19937_64 random_{20261224};
  std::vector<std::vector<Scaled>> pools_ = std::vector<std::vector<Scaled>>(kFields.size());
  std::vector<Row> rows_;
  test::TempDir dir_;
};

TEST_F(NumericKeysTest, RandomEditsAgreeWithTheDecimalModel) {
  std::vector<std::string> records;
  for (int n = 0; n < 40; ++n) {
    rows_.push_back(AnyRow());
    std::string text;
    for (size_t f = 0; f < kFields.size(); ++f) text += FieldText(rows_.back()[f], kFields[f]);
    records.push_back(text);
  }
  const std::string table = dir_.file("numbers.dbf");
  test::WriteFileBytes(table, test::StandardTable(0x03, kFields, records));
  Select(1);
  USE(table + " EXCLUSIVE");
  ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
  std::vector<ModelTag> tags = ModelTags();
  std::vector<TagDefinition> definitions;
  for (ModelTag& tag : tags) {
    definitions.push_back(tag.definition);
    for (uint32_t r = 1; r <= rows_.size(); ++r) Add(tag, r);
  }
  ASSERT_TRUE(MakeIndex(definitions, "")) << error_state.ErrorMessage;
  ASSERT_TRUE(SetIndexTo("")) << error_state.ErrorMessage;
  ASSERT_NO_FATAL_FAILURE(ExpectTagsAgree(tags, 0));
  ASSERT_NO_FATAL_FAILURE(ExpectFindsAgree(tags));

  for (int step = 1; step <= 400; ++step) {
    Set_Order_To(0);
    if (random_() % 3 == 0) {
      ClearRecord();
      rows_.push_back(AnyRow());
      PutRow(rows_.back());
      APPEND();
      for (ModelTag& tag : tags) Add(tag, static_cast<uint32_t>(rows_.size()));
    } else {
      const auto record = static_cast<uint32_t>(random_() % rows_.size() + 1);
      const Row before = rows_[record - 1];
      Row row = before;
      const size_t field = random_() % (kFields.size() + 1);
      if (field == kFields.size()) {
        row = AnyRow();
      } else {
        row[field] = AnyValue(field);
      }
      GO(static_cast<int32_t>(record));
      PutRow(row);
      REPLACE();
      rows_[record - 1] = row;
      for (ModelTag& tag : tags) Move(tag, before, record);
    }
    ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage << " at step " << step;
    // The table holds every digit it was given.
    const auto record = static_cast<int32_t>(RecNo());
    for (size_t f = 0; f < kFields.size(); ++f) {
      ASSERT_EQ(Peek(static_cast<int>(f + 1), record), FieldText(rows_[record - 1][f], kFields[f]))
          << kFields[f].name << " of record " << record << " at step " << step;
    }
    ASSERT_NO_FATAL_FAILURE(ExpectTagsAgree(tags, step));
    if (step % 50 == 0) ASSERT_NO_FATAL_FAILURE(ExpectFindsAgree(tags));
  }
  for (const TagCheck& check : CheckIndexTags()) EXPECT_EQ(check.fault, "") << check.name;
  // What was written is what a fresh open reads.
  ASSERT_TRUE(SetIndexTo(""));
  ASSERT_NO_FATAL_FAILURE(ExpectTagsAgree(tags, -1));
  ASSERT_NO_FATAL_FAILURE(ExpectFindsAgree(tags));
}

}  // namespace
}  // namespace sorvel
