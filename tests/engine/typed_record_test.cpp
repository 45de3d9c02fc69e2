/*
 * Checks the conversion between a table record stored as text and its typed form, a packed row of
 * native slots behind one deletion byte. Opening a table fills the slots from the stored text, a
 * test edits them through raw pointers, and TypedToRecord turns them back into text for
 * comparison. The later tests build a layout by hand and run the shortcut conversions next to the
 * general ones, expecting equal bytes. Date slots hold display text, so results depend on the
 * global date_settings, which must be set before a record is converted.
 */
#include <algorithm>
#include <cstring>
#include <random>

#include "engine/dbf4.h"
#include "engine/real6.h"
#include "engine/typed_record.h"
#include "workarea_fixture.h"

namespace sorvel {
namespace {

using test::FieldSpec;
using test::WorkareaTest;

// Slots are packed without padding, so an integer may sit at an odd address, such as offset 17 in
// the first test. Copying the bytes avoids a misaligned read.
int32_t Int32At(const uint8_t* slot) {
  int32_t value;
  std::memcpy(&value, slot, sizeof value);
  return value;
}

class TypedRecordTest : public WorkareaTest {
 protected:
  // Opens a one-field table holding `stored` and returns the field's slot.
  uint8_t* OneField(const FieldSpec& field, const std::string& stored) {
    // USE reports through error_state and not by a return value, hence the check that follows. The
    // table is opened anew for each case, so a slot pointer should not be kept from one case to
    // the next.
    USE(Table("one.dbf", {field}, {stored}));
    EXPECT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
    return FieldAddress(1);
  }
  // Reads the text in the record, not the typed slot, so it shows a slot's change only after
  // TypedToRecord has run.
  std::string StoredField() { return std::string(FieldText(1)); }
};

TEST_F(TypedRecordTest, SlotsHoldNativeValues) {
  // By width the record splits into "ab  ", "  12.50", "-123", "y", "        42", "20240229" and "
  // -1.5". The final "*" marks the record as deleted.
  USE(Table("t.dbf",
            {{"T", 'C', 4}, {"P", 'N', 7, 2}, {"Y", 'N', 4}, {"L", 'L', 1}, {"M", 'M', 10},
             {"D", 'D', 8}, {"F", 'F', 5, 1}},
            {"ab    12.50-123y        4220240229 -1.5"}, "*"));
  // A C slot takes its width plus a length byte (4 + 1), and a date a length byte plus room for
  // ten characters. Numbers with decimals take 6 bytes, whole numbers and memo numbers 4.
  const size_t sizes[] = {5, 6, 4, 1, 4, 11, 6};
  // Byte 0 is the deletion flag, so the first slot starts at 1. Adding the sizes gives offsets 1,
  // 6, 12, 16, 17, 21 and 32, and a total of 38.
  size_t at = 1;
  for (int n = 1; n <= 7; ++n) {
    EXPECT_EQ(static_cast<size_t>(FieldAddress(n) - FieldAddress(0)), at) << n;
    at += sizes[n - 1];
  }
  EXPECT_EQ(CurrentWorkarea()->typed_size, at);
  EXPECT_EQ(*FieldAddress(0), 1);
  EXPECT_EQ(TypedText(1), "ab  ");
  EXPECT_EQ(Real6ToLongDouble(FieldAddress(2)), 12.5L);
  EXPECT_EQ(Int32At(FieldAddress(3)), -123);
  EXPECT_EQ(*FieldAddress(4), 1);
  EXPECT_EQ(Int32At(FieldAddress(5)), 42);
  EXPECT_EQ(TypedText(6), "02/29/24");
  EXPECT_EQ(Real6ToLongDouble(FieldAddress(7)), -1.5L);

  // Clearing also resets the deletion flag. Text becomes blanks at full width, not a zero length,
  // and a date keeps its separators.
  ClearRecord();
  EXPECT_EQ(*FieldAddress(0), 0);
  EXPECT_EQ(TypedText(1), "    ");
  EXPECT_EQ(Real6ToLongDouble(FieldAddress(2)), 0);
  EXPECT_EQ(Int32At(FieldAddress(3)), 0);
  EXPECT_EQ(*FieldAddress(4), 0);
  EXPECT_EQ(Int32At(FieldAddress(5)), 0);
  EXPECT_EQ(TypedText(6), "  /  /  ");
}

// The format code picks the order and separator, the century flag two or four year digits. An
// empty date has the same length as a full one, which the overwriting below relies on.
TEST_F(TypedRecordTest, DatesFollowTheDisplaySettings) {
  struct Case {
    uint8_t format;
    bool century;
    const char* display;
    const char* empty;
  };
  const Case cases[] = {
      {0, false, "02/29/24", "  /  /  "},     {0, true, "02/29/2024", "  /  /    "},
      {1, false, "24.02.29", "  .  .  "},     {1, true, "2024.02.29", "    .  .  "},
      {2, false, "29/02/24", "  /  /  "},     {3, true, "29-02-2024", "  -  -    "},
      {5, true, "29.02.2024", "  .  .    "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.display);
    // The settings come before OneField because opening the table already writes the date into its
    // slot in display form.
    date_settings.DateFormatCode = c.format;
    date_settings.CenturyOn = c.century;
    date_settings.EpochYear = 1950;
    uint8_t* slot = OneField({"D", 'D', 8}, "20240229");
    EXPECT_EQ(TypedText(1), c.display);
    TypedToRecord();
    EXPECT_EQ(StoredField(), "20240229");
    ClearRecord();
    EXPECT_EQ(TypedText(1), c.empty);
    TypedToRecord();
    EXPECT_EQ(StoredField(), "        ");
    // slot[0] still holds the length of the empty date, 8 or 10, which is also the length of the
    // display text, so only the characters need copying.
    std::memcpy(slot + 1, c.display, slot[0]);
    // Because slot[0] is the length, slot[k] is the k-th character. "02/29/24" becomes "02/39/94"
    // after both changes, and "2024.02.29" becomes "2023.02.99".
    slot[slot[0] - 1] = '9';  // day 39 or month 19: not a date
    slot[4] = slot[4] == '3' ? '1' : '3';
    TypedToRecord();
    EXPECT_EQ(StoredField(), "        ") << "a date that does not validate is stored empty";
  }
  date_settings = DateSettings{};
  date_settings.EpochYear = 1950;
  uint8_t* slot = OneField({"D", 'D', 8}, "        ");
  // Eight characters fill the empty date's text exactly, so the length byte stays as it is. With
  // the epoch at 1950, two-digit years run from 1950 to 2049.
  std::memcpy(slot + 1, "12/31/49", 8);
  TypedToRecord();
  EXPECT_EQ(StoredField(), "20491231") << "two-digit years below the epoch's are the next century";
  std::memcpy(slot + 1, "12/31/50", 8);
  TypedToRecord();
  EXPECT_EQ(StoredField(), "19501231");
}

// Each case loads a stored text, changes the slot through `set` and checks the text written back.
// Short text is padded with blanks, a length byte beyond the field is capped at its width, a
// number too wide becomes asterisks, and a nonzero logical counts as true.
TEST_F(TypedRecordTest, WritesEachTypeAsStoredText) {
  struct Case {
    FieldSpec field;
    std::string stored;
    std::function<void(uint8_t*)> set;
    std::string written;
  };
  // In the wide C fields the decimals byte carries the high part of the width: 1 * 256 + 44 = 300.
  // The setter that does nothing shows that all 300 characters survive, although the length byte
  // cannot count them.
  const Case cases[] = {
      {{"C", 'C', 5}, "abcde", [](uint8_t* s) { s[0] = 2; }, "ab   "},
      {{"C", 'C', 3}, "abc", [](uint8_t* s) { s[0] = 200; }, "abc"},
      {{"N", 'N', 4}, "  12", [](uint8_t* s) { int32_t v = 123456; std::memcpy(s, &v, 4); },
       "****"},
      {{"N", 'N', 4}, "  12", [](uint8_t* s) { int32_t v = -12; std::memcpy(s, &v, 4); }, " -12"},
      {{"N", 'N', 7, 2}, "   1.00",
       [](uint8_t* s) { TextToReal6("12.5", 2, s); }, "  12.50"},
      {{"M", 'M', 10}, "          ", [](uint8_t* s) { int32_t v = -7; std::memcpy(s, &v, 4); },
       "        -7"},
      {{"L", 'L', 1}, "?", [](uint8_t* s) { s[0] = 5; }, "T"},
      {{"L", 'L', 1}, "Y", [](uint8_t* s) { s[0] = 0; }, "F"},
      // A C field of 300 (FoxPro's form): the length byte 255 stands for the whole field.
      {{"C", 'C', 300 - 256, 1}, std::string(299, 'x') + "y", [](uint8_t*) {},
       std::string(299, 'x') + "y"},
      {{"C", 'C', 300 - 256, 1}, std::string(300, 'x'), [](uint8_t* s) { s[0] = 2; },
       "xx" + std::string(298, ' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field.name + " " + c.stored);
    uint8_t* slot = OneField(c.field, c.stored);
    c.set(slot);
    TypedToRecord();
    EXPECT_EQ(StoredField(), c.written);
  }
}

// Other dBase programs read a blank number or logical as empty: it stays blank while nothing gives
// it a value. A cleared record is the exception, written with 0 and F.
TEST_F(TypedRecordTest, BlankNumbersAndLogicalsStayBlankUntilGivenAValue) {
  // Joins the fields after C, 4 + 7 + 1 + 1 = 13 characters, so one comparison covers them all.
  const auto StoredFields = [] { return std::string(FieldText(2)) + std::string(FieldText(3)) + std::string(FieldText(4)) + std::string(FieldText(5)); };
  USE(Table("t.dbf", {{"C", 'C', 3}, {"N", 'N', 4}, {"P", 'N', 7, 2}, {"L", 'L', 1}, {"U", 'L', 1}},
            {"abc" + std::string(12, ' ') + "?"}));
  TypedToRecord();
  EXPECT_EQ(StoredFields(), std::string(12, ' ') + "?");
  const int32_t three = 3;
  // Only the slots of N, P and L get values. U keeps its 0, which is what "?" was read as, so its
  // "?" must still be there after the write.
  std::memcpy(FieldAddress(2), &three, 4);
  TextToReal6("1.5", 2, FieldAddress(3));
  *FieldAddress(4) = 1;
  TypedToRecord();
  EXPECT_EQ(StoredFields(), "   3   1.50T?");
  // After a clear the zero slots are written out, so even the "?" of U turns into F.
  ClearRecord();
  TypedToRecord();
  EXPECT_EQ(StoredFields(), "   0   0.00FF");
}

// A number that does not fit its slot saturates and is flagged; an unchanged slot writes the
// stored text back as it was, so nothing is lost by rewriting a record.
TEST_F(TypedRecordTest, NumbersBeyondTheirSlotSaturateAndKeepTheirText) {
  struct Case {
    FieldSpec field;
    const char* stored;
    int32_t saturated;
  };
  // The last two cases lie one step outside the 32-bit range on either side, and the first two far
  // beyond it.
  const Case cases[] = {
      {{"ID", 'N', 19}, "   9876543210987654", INT32_MAX},
      {{"ID", 'N', 19}, "  -9876543210987654", INT32_MIN},
      {{"ID", 'N', 10}, "2147483648", INT32_MAX},
      {{"ID", 'N', 11}, "-2147483649", INT32_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    uint8_t* slot = OneField(c.field, c.stored);
    EXPECT_EQ(Int32At(slot), c.saturated);
    EXPECT_TRUE(FieldInexact(1));
    TypedToRecord();
    EXPECT_EQ(StoredField(), c.stored);
    const int32_t changed = 5;
    // The slot no longer equals what the stored text reads as, so the number is formatted anew,
    // right-aligned in the field's full width.
    std::memcpy(slot, &changed, 4);
    TypedToRecord();
    EXPECT_EQ(StoredField(), std::string(std::strlen(c.stored) - 1, ' ') + "5");
  }
  // The largest integer itself fits, so it must not be flagged. The flag thus depends on the
  // stored text and cannot be told from a slot that holds INT32_MAX.
  uint8_t* slot = OneField({"ID", 'N', 10}, "2147483647");
  EXPECT_EQ(Int32At(slot), INT32_MAX);
  EXPECT_FALSE(FieldInexact(1));
}

// Every record of a table of random numbers, in every width and decimal count, survives the trip
// through the typed record byte for byte.
TEST_F(TypedRecordTest, RandomTableSurvivesTheTripThroughTheTypedRecord) {
  // The fixed seed gives the same table on each run, so a failing record can be reproduced.
  std::mt19937 random(4711);
  std::vector<FieldSpec> fields;
  for (int width = 1; width <= 20; ++width) {
    // Stopping at width - 2 leaves room for the point and one whole digit. The second condition
    // lets width 1 in, where width - 2 is negative.
    for (int decimals = 0; decimals <= width - 2 || decimals == 0; ++decimals) {
      fields.push_back({"F" + std::to_string(fields.size()), 'N', static_cast<uint8_t>(width),
                        static_cast<uint8_t>(decimals)});
      // Tested after the field is added, so nine decimals is the largest count.
      if (decimals > 8) break;
    }
  }
  std::vector<std::string> records;
  for (int r = 0; r < 300; ++r) {
    std::string record;
    for (const FieldSpec& f : fields) {
      // A width of 7 with 2 decimals leaves 7 - 3 = 4 whole digits. The result is at least 1, so
      // the modulo below cannot divide by zero.
      const int whole_digits = f.length - (f.decimals ? f.decimals + 1 : 0);
      std::string number;
      const int used = 1 + static_cast<int>(random() % whole_digits);
      for (int d = 0; d < used; ++d) number.push_back(static_cast<char>('0' + random() % 10));
      while (number.size() > 1 && number[0] == '0') number.erase(0, 1);
      if (f.decimals) {
        number += ".";
        for (int d = 0; d < f.decimals; ++d) number.push_back(static_cast<char>('0' + random() % 10));
      }
      // The sign needs a free column, and zero values are left out so that no "-0.00" arises.
      if (random() % 3 == 0 && number.size() < f.length && number.find_first_not_of("0.") != std::string::npos) {
        number.insert(0, "-");
      }
      // The number is at most as long as the field, so this unsigned subtraction cannot wrap
      // around.
      record += std::string(f.length - number.size(), ' ') + number;
    }
    records.push_back(record);
  }
  USE(Table("random.dbf", fields, records));
  ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
  const size_t exact_digits = 11;  // below 2^39 whatever the digits
  for (GoTop(); !dEOF(); SKIP(1)) {
    // A copy, because TypedToRecord rewrites the record in place.
    const std::vector<uint8_t> before = CurrentWorkarea()->dbf.record;
    for (size_t n = 1; n <= fields.size(); ++n) {
      const FieldSpec& f = fields[n - 1];
      // The point takes a column but is no digit: width 12 with 2 decimals has 11. Wider fields
      // may be inexact, yet must still keep their text.
      const size_t digits = f.length - (f.decimals ? 1 : 0);
      if (f.decimals > 0 && digits <= exact_digits) {
        EXPECT_FALSE(FieldInexact(static_cast<int>(n))) << f.name << " " << FieldText(n);
      }
    }
    TypedToRecord();
    ASSERT_EQ(CurrentWorkarea()->dbf.record, before) << "record " << RecNo();
  }
}

// The shortcuts for plain integers and for dates of eight digits give what the general conversion
// gives, slot and exactness, on every awkward stored text and at every date setting; writing the
// record back keeps the stored text.
TEST(TypedRecordShortcuts, AgreeWithTheGeneralConversion) {
  struct Case {
    FieldDescriptor field;
    std::vector<std::string> stored;
  };
  // Covers signs, inner blanks, exponents, control characters and both sides of nine digits and of
  // the 32-bit limits. The text with zero bytes needs an explicit length, or it would end at the
  // first one.
  const std::vector<std::string> numbers = {
      "", "0", "-0", "+0", "-", "+", "12", "  12", "12  ", " 12 ", "0012", "+7", "- 5", "1 2",
      "1.5", "12.", ".5", "-.5", "12e3", "1E", "abc", "12a", std::string("\0\0 1", 4), "\t42\n",
      "999999999", "-999999999", "1000000000", "2147483647", "2147483648", "-2147483648",
      "-2147483649", "99999999999", "-0000000001", "*****"};
  // The literal after \x01 is split because a hex escape takes in all hex digits that follow it.
  const std::vector<std::string> dates = {
      "20240229", "20241301", "00000000", "99999999", "19000101", "", "2024 229", "2024-02-",
      "abcdefgh", std::string(8, '\0'), "2024022 ", " 2024022", "20240/29", "2024\x01" "229",
      "2024022\xff"};
  const Case cases[] = {
      {{"N", 'N', 4}, numbers},           {{"W", 'N', 12}, numbers},
      {{"F", 'F', 11}, numbers},          {{"M", 'M', 10}, numbers},
      {{"P", 'N', 12, 2}, numbers},       {{"D", 'D', 8}, dates},
      {{"S", 'D', 6}, dates},             {{"E", 'D', 10}, dates},
      {{"L", 'L', 1}, {"T", "t", "Y", "y", "F", "N", "?", " ", std::string(1, '\0'), "1"}},
  };
  struct Setting {
    uint8_t format;
    bool century;
  };
  const Setting settings[] = {{0, false}, {0, true}, {1, false}, {1, true}, {2, true},
                              {3, false}, {4, true}, {5, true},  {5, false}};
  // These tests have no fixture, so they put the global settings back themselves.
  const DateSettings saved = date_settings;
  for (const Setting& setting : settings) {
    date_settings.DateFormatCode = setting.format;
    date_settings.CenturyOn = setting.century;
    for (const Case& c : cases) {
      FieldDescriptor field = c.field;
      field.offset = 1;
      const TypedLayout layout = LayoutOf({field});
      for (const std::string& text : c.stored) {
        SCOPED_TRACE(field.name + " \"" + text + "\" format " + std::to_string(setting.format) +
                     (setting.century ? " century" : ""));
        std::vector<uint8_t> record(layout.record_length, ' ');
        // Text longer than the field is cut: "-0000000001" in the field of width 4 leaves "-000".
        std::copy_n(text.begin(), std::min<size_t>(text.size(), field.length), record.begin() + 1);
        std::vector<uint8_t> fast(layout.size), general(layout.size);
        // Both flags start at 9, so a path that failed to write its flag would differ from one
        // that did.
        uint8_t fast_inexact = 9, general_inexact = 9;
        RecordToTyped(layout, record.data(), fast.data(), &fast_inexact);
        RecordToTypedWithoutShortcuts(layout, record.data(), general.data(), &general_inexact);
        EXPECT_EQ(fast, general);
        EXPECT_EQ(fast_inexact, general_inexact);
        // A cleared record (all blanks) is written with 0 and F instead.
        const auto blank = [](uint8_t b) { return b == ' '; };
        if (std::all_of(record.begin() + 1, record.end(), blank)) continue;
        // The writer compares the slot with the text already in the record, so it must start from
        // the original bytes.
        std::vector<uint8_t> written = record;
        TypedToRecord(layout, fast.data(), written.data());
        EXPECT_EQ(written, record);
      }
    }
  }
  date_settings = saved;
}

// Dates written from the typed record: the shortcut for texts in the display pattern gives what
// the general conversion gives, whatever the text, the setting and the epoch year.
TEST(TypedRecordShortcuts, DateWritesAgreeWithTheGeneralConversion) {
  // The same texts run under every setting, so each meets patterns it fits and others it does not.
  // The last literal is split because \0 followed by 4 would read as one octal escape.
  const std::vector<std::string> texts = {
      "02/29/2024", "02/29/2023", "12/31/9999", "01/01/0001", "01/01/0000", "13/01/2024",
      "00/10/2024", "04/31/2024", "31/12/2024", "2024.02.29", "2024.13.01", "29.02.2024",
      "29-02-2024", "29/02/2024", "02-29-2024", "2/29/2024 ", " 2/29/2024", "02/29/20a4",
      "02/29/-024", "02/29/+024", "02/29/24", "24.02.29", "29.02.24", "02/29/00", "02/29/49",
      "12/31/50", "01/01/49", "02/29/2a", "02/30/24", "13/12/24", "2/29/24 ", "  /  /    ",
      "          ",
      "", "1", "02//9/2024", "02/29/202", "\x30" "2/29/2024", std::string("02/29/20\0" "4", 10)};
  struct Setting {
    uint8_t format;
    bool century;
  };
  const Setting settings[] = {{0, false}, {0, true}, {1, true}, {1, false}, {2, true},
                              {3, true},  {3, false}, {4, true}, {5, true}, {5, false}};
  const DateSettings saved = date_settings;
  for (const Setting& setting : settings) {
    date_settings.DateFormatCode = setting.format;
    date_settings.CenturyOn = setting.century;
    // With the epoch at 1920, "24" means 1924 and "00" means 2000.
    date_settings.EpochYear = setting.century ? 1950 : 1920;
    FieldDescriptor field{"D", 'D', 8, 0, 1};
    const TypedLayout layout = LayoutOf({field});
    for (const std::string& text : texts) {
      SCOPED_TRACE("\"" + text + "\" format " + std::to_string(setting.format) +
                   (setting.century ? " century" : ""));
      std::vector<uint8_t> typed(layout.size, 0);
      // Byte 0 is the deletion flag, byte 1 the date's length and byte 2 its first character. Ten
      // characters just fill the 12 bytes.
      typed[1] = static_cast<uint8_t>(text.size());
      std::copy(text.begin(), text.end(), typed.begin() + 2);
      // None of the texts names this date, so the writer cannot take the slot for unchanged and
      // has to form new text.
      const std::string stored = "17760704";
      std::vector<uint8_t> fast = {' '}, general = {' '};
      fast.insert(fast.end(), stored.begin(), stored.end());
      general = fast;
      TypedToRecord(layout, typed.data(), fast.data());
      TypedToRecordWithoutShortcuts(layout, typed.data(), general.data());
      EXPECT_EQ(std::string(fast.begin(), fast.end()), std::string(general.begin(), general.end()));
    }
  }
  date_settings = saved;
}

// Integers are written right-aligned, asterisks when they do not fit, in any width.
TEST(TypedRecordShortcuts, IntegersAreWrittenRightAligned) {
  struct Case {
    char type;
    uint16_t length;
    int32_t value;
    const char* written;
  };
  // The minus sign counts towards the width: -999 fills four columns, -1000 needs five, and
  // INT32_MIN needs eleven.
  const Case cases[] = {
      {'N', 4, 0, "   0"},          {'N', 4, -999, "-999"},         {'N', 4, -1000, "****"},
      {'N', 4, 9999, "9999"},       {'N', 1, 7, "7"},               {'N', 1, -1, "*"},
      {'N', 11, INT32_MIN, "-2147483648"}, {'N', 10, INT32_MIN, "**********"},
      {'N', 12, INT32_MAX - 1, "  2147483646"}, {'M', 10, 42, "        42"},
      {'M', 3, 12345, "***"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    FieldDescriptor field{"N", c.type, c.length, 0, 1};
    const TypedLayout layout = LayoutOf({field});
    // Eights, which no case writes: the stored text never reads as the new value.
    std::vector<uint8_t> record(layout.record_length, '8');
    std::vector<uint8_t> typed(layout.size);
    std::memcpy(typed.data() + layout.slots[0].typed_offset, &c.value, sizeof c.value);
    TypedToRecord(layout, typed.data(), record.data());
    EXPECT_EQ(std::string(record.begin() + 1, record.end()), c.written);
  }
}

}  // namespace
}  // namespace sorvel
