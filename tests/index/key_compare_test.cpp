/*
 * Checks how index keys are built and ordered: character keys compare byte by byte, date keys as
 * numbers held in doubles. Text and day numbers are turned into fixed-length keys first, and the
 * comparison that KeyCompareFor returns for a type and direction is then run on those bytes.
 * Building and ordering are thus tested together where they must agree, as with padding and blank
 * dates. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "index/SvNdxLow.h"

namespace sorvel {
namespace {

// Points into the string's own storage, so the string must outlive the call that uses it.
const uint8_t* Bytes(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

TEST(CompareKeyBytes, DifferenceOfTheFirstDifferingUnsignedBytes) {
  struct Case { std::string a, b; uint16_t length; int result; };
  // The exact difference is expected, not just its sign. 0xE9 against 'z' gives 233 - 122 = 111;
  // with signed characters it would come out negative. Bytes past `length` do not count, so "abc"
  // and "abd" are equal over two bytes.
  const Case cases[] = {
      {"", "", 0, 0},
      {"abc", "xyz", 0, 0},
      {"abc", "abd", 2, 0},
      {"abc", "abd", 3, 'c' - 'd'},
      {"abd", "abc", 3, 'd' - 'c'},
      {"\xE9", "z", 1, 0xE9 - 'z'},
      {"A", "\x80", 1, 'A' - 0x80},
      {"ABC ", "ABC ", 4, 0},
      {"AB  ", "ABC ", 4, ' ' - 'C'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " against " + c.b);
    EXPECT_EQ(CompareKeyBytes(Bytes(c.a), Bytes(c.b), c.length), c.result);
  }
}

TEST(CompareKeyBytes, FindsTheDifferenceAtAnyPosition) {
  // The lengths lie on and around 8 and 16, where a comparison that took eight bytes at a time
  // would change its step.
  for (uint16_t length : {1, 7, 8, 9, 16, 17, 100}) {
    for (uint16_t at = 0; at < length; ++at) {
      // Exactly `length` bytes on the heap, so a read past them is caught.
      std::vector<uint8_t> a(length, 'M'), b(length, 'M');
      a[at] = 0xF0;
      b[at] = 0x01;
      if (at + 1 < length) b[at + 1] = 0xFF;  // later bytes must not count
      SCOPED_TRACE(std::to_string(length) + " bytes, differing at " + std::to_string(at));
      EXPECT_EQ(CompareKeyBytes(a.data(), b.data(), length), 0xF0 - 0x01);
      EXPECT_EQ(CompareKeyBytes(b.data(), a.data(), length), 0x01 - 0xF0);
      // With the length cut to `at`, the differing byte is the first one outside and must not be
      // seen.
      EXPECT_EQ(CompareKeyBytes(a.data(), b.data(), at), 0);
    }
  }
}

TEST(TextToKey, PadsWithBlanksAndCuts) {
  std::array<uint8_t, 6> key;
  // Starts from zeros, so the blanks expected below can come from nothing but TextToKey.
  key.fill(0);
  TextToKey("AB", key);
  EXPECT_EQ(std::string(key.begin(), key.end()), "AB    ");
  TextToKey("ABCDEFGH", key);
  EXPECT_EQ(std::string(key.begin(), key.end()), "ABCDEF");
  TextToKey("", key);
  EXPECT_EQ(std::string(key.begin(), key.end()), "      ");
  TextToKey("AB", std::span<uint8_t>());  // nothing to write into

  // Trailing blanks make no difference once padded, and a blank sorts before any letter.
  std::array<uint8_t, 6> with_blanks, other;
  TextToKey("AB", key);
  TextToKey("AB   ", with_blanks);
  TextToKey("ABC", other);
  const KeyCompare ascending = KeyCompareFor(kCharKeyType, false);
  const KeyCompare descending = KeyCompareFor(kCharKeyType, true);
  EXPECT_EQ(ascending(key.data(), with_blanks.data(), 6), 0);
  EXPECT_LT(ascending(key.data(), other.data(), 6), 0);
  EXPECT_GT(descending(key.data(), other.data(), 6), 0);
  EXPECT_EQ(descending(key.data(), with_blanks.data(), 6), 0);
}

TEST(KeyTypes, LengthsAndComparisonsByType) {
  // Length and key type are separate answers: a character expression of 101 bytes gets length 0,
  // though 'C' is still a key type. Numeric keys take 12 bytes whatever the text length, and a
  // lowercase 'c' is no key type.
  struct Case { char type; size_t text_length; uint16_t key_length; bool is_key; };
  const Case cases[] = {
      {'C', 0, 0, true},   {'C', 1, 1, true},  {'C', 100, 100, true}, {'C', 101, 0, true},
      {'N', 3, 12, true},  {'F', 0, 12, true}, {'D', 0, 8, true},     {'L', 1, 0, false},
      {'M', 10, 0, false}, {'c', 5, 0, false}, {'\0', 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.type) + " " + std::to_string(c.text_length));
    EXPECT_EQ(KeyLengthFor(c.type, c.text_length), c.key_length);
    EXPECT_EQ(IsKeyType(c.type), c.is_key);
    EXPECT_EQ(KeyCompareFor(c.type, false) != nullptr, c.is_key);
    EXPECT_EQ(KeyCompareFor(c.type, true) != nullptr, c.is_key);
  }
}

std::array<uint8_t, kDateKeyLength> DateKey(double day_number) {
  std::array<uint8_t, kDateKeyLength> key;
  DayNumberToKey(key.data(), day_number);
  return key;
}

TEST(DateKeys, StoreTheDayNumberAsLittleEndianDouble) {
  using Key = std::array<uint8_t, kDateKeyLength>;
  // Lowest byte first, so sign and exponent end up in the last two bytes, 0x42 and 0x41.
  EXPECT_EQ(DateKey(2440588), (Key{0x00, 0x00, 0x00, 0x00, 0xC6, 0x9E, 0x42, 0x41}));
  EXPECT_EQ(DateKey(1e100), (Key{0x7D, 0xC3, 0x94, 0x25, 0xAD, 0x49, 0xB2, 0x54}));
  // NaN is turned into 1e100 on the way into a key, so both give the same bytes.
  EXPECT_EQ(DateKey(std::nan("")), DateKey(1e100));
  EXPECT_EQ(KeyToDayNumber(DateKey(2451545).data()), 2451545);
}

TEST(DateKeys, BlankDateSortsAfterEveryRealDate) {
  const auto blank = DateKey(1e100), early = DateKey(1721426), late = DateKey(5373484);
  const KeyCompare ascending = KeyCompareFor(kDateKeyType, false);
  const KeyCompare descending = KeyCompareFor(kDateKeyType, true);
  EXPECT_EQ(ascending(early.data(), late.data(), kDateKeyLength), -1);
  EXPECT_EQ(ascending(late.data(), blank.data(), kDateKeyLength), -1);
  EXPECT_EQ(ascending(blank.data(), early.data(), kDateKeyLength), 1);
  EXPECT_EQ(ascending(blank.data(), blank.data(), kDateKeyLength), 0);
  // Descending reverses the blank date too, which puts it ahead of the real ones.
  EXPECT_EQ(descending(blank.data(), late.data(), kDateKeyLength), -1);
  EXPECT_EQ(descending(early.data(), late.data(), kDateKeyLength), 1);
}

// Keys from a damaged file may hold NaN; the order must stay total so a sort cannot run wild.
TEST(CompareDayNumbers, TotalOrderEvenWithNaN) {
  const double nan = std::nan("");
  const std::vector<double> ascending = {-HUGE_VAL, -1, 0, 2440588, 1e100, HUGE_VAL, nan};
  for (size_t i = 0; i < ascending.size(); ++i) {
    for (size_t j = 0; j < ascending.size(); ++j) {
      SCOPED_TRACE(std::to_string(i) + " against " + std::to_string(j));
      // The list is in the expected order, so comparing positions gives the expected -1, 0 or 1.
      // NaN at position 6 comes after infinity at 5 and equals itself, which the built-in
      // operators would deny.
      EXPECT_EQ(CompareDayNumbers(ascending[i], ascending[j]), (i > j) - (i < j));
    }
  }
  // Zeros with different signs have different bytes, yet count as the same day number.
  EXPECT_EQ(CompareDayNumbers(-0.0, 0.0), 0);
  EXPECT_EQ(CompareDayNumbers(-nan, nan), 0);

  std::vector<std::array<uint8_t, kDateKeyLength>> keys;
  for (int i = 0; i < 200; ++i) {
    std::array<uint8_t, kDateKeyLength> key;
    const double value = i % 3 == 0 ? nan : i % 3 == 1 ? 1e100 : 2440000.0 + i;
    // Copied in directly because DayNumberToKey would replace NaN with 1e100 and the case would be
    // lost.
    std::memcpy(key.data(), &value, sizeof value);  // as a damaged file would hold it
    keys.push_back(key);
  }
  const KeyCompare compare = KeyCompareFor(kDateKeyType, false);
  // std::sort needs a consistent ordering; a plain < on doubles breaks that once NaN is among
  // them, and the behaviour is then undefined.
  std::sort(keys.begin(), keys.end(),
            [&](const auto& a, const auto& b) { return compare(a.data(), b.data(), 8) < 0; });
  for (size_t i = 1; i < keys.size(); ++i) EXPECT_LE(compare(keys[i - 1].data(), keys[i].data(), 8), 0);
  // NaN sorts after 1e100, so the last key must be one of the NaN entries.
  EXPECT_TRUE(std::isnan(KeyToDayNumber(keys.back().data())));
}

}  // namespace
}  // namespace sorvel
