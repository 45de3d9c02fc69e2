// Convert-on-read mode: a workarea that converts each slot when it is read shows what a workarea
// converting every slot on every move shows, after every kind of move and through every write;
// the mode is kept per workarea, and a slot comes from the record as the last move read it.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/foxpro_header.h"
#include "support/foreign_tables.h"
#include "workarea_fixture.h"

namespace sorvel {
namespace {

using test::FieldSpec;

constexpr int kEager = 1;
constexpr int kLazy = 2;

// Every slot kind of a text table; BIG holds numbers beyond a 32-bit slot.
const std::vector<FieldSpec> kFields = {{"TITLE", 'C', 6}, {"SEEN", 'D', 8},  {"PRICE", 'N', 7, 2},
                                        {"YEAR", 'N', 4},  {"BIG", 'N', 12},  {"NOTE", 'M', 10},
                                        {"OK", 'L', 1},    {"RATE", 'F', 5, 1}};

std::string Left(const std::string& text, size_t width) { return (text + std::string(width, ' ')).substr(0, width); }
std::string Right(const std::string& text, size_t width) {
  return text.size() >= width ? text.substr(0, width) : std::string(width - text.size(), ' ') + text;
}

std::string Movie(const std::string& title, const std::string& seen, const std::string& price,
                  const std::string& year, const std::string& big, const std::string& note,
                  const std::string& ok, const std::string& rate) {
  return Left(title, 6) + Left(seen, 8) + Right(price, 7) + Right(year, 4) + Right(big, 12) +
         Right(note, 10) + Left(ok, 1) + Right(rate, 5);
}

// Blank, unreadable and out-of-range values beside ordinary ones; record 4 is deleted.
const std::vector<std::string> kMovies = {
    Movie("ALPHA", "20240229", "12.50", "1950", "42", "1", "T", "1.5"),
    Movie("BETA", "", "", "", "99999999999", "", "?", "x"),
    Movie("GAMMA", "19991231", "-0.01", "-12", "-7", "0", "y", "-9.9"),
    Movie("DELTA", "20000101", "1.00", "2000", "0", "12", "F", "0.0"),
    Movie("EPS", "abcdefgh", "1.2.3", "12a", "-99999999999", "x", "N", "99999"),
};
const std::string kFlags = "   * ";

// What a workarea shows of field n.
struct Shown {
  std::string slot;
  bool inexact = false;
  bool null = false;
  double day = 0;
  bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& shown) {
  return out << testing::PrintToString(shown.slot) << (shown.inexact ? " inexact" : "")
             << (shown.null ? " null" : "") << " day " << shown.day;
}

// FieldAddress first or last: a slot's state may be asked before its address.
Shown Show(int n, bool address_first = true) {
  Shown shown;
  const size_t size = CurrentWorkarea()->layout.slots[n - 1].size;
  auto address = [&] {
    const uint8_t* slot = FieldAddress(n);
    shown.slot.assign(reinterpret_cast<const char*>(slot), size);
  };
  if (address_first) address();
  shown.inexact = FieldInexact(n);
  shown.null = FieldIsNull(n);
  shown.day = FieldDayNumber(n);
  if (!address_first) address();
  return shown;
}

std::string WholeTyped() {
  const Workarea& area = *CurrentWorkarea();
  return {reinterpret_cast<const char*>(area.typed), area.typed_size};
}

void PutText(int field, const std::string& text) {
  uint8_t* slot = FieldAddress(field);
  std::memset(slot + 1, ' ', slot[0]);
  std::memcpy(slot + 1, text.data(), std::min<size_t>(text.size(), slot[0]));
}

void PutInt32(int field, int32_t value) { std::memcpy(FieldAddress(field), &value, sizeof value); }

struct Step {
  const char* what;
  std::function<void()> run;
  std::vector<int> read;  // the fields read in convert-on-read mode, in this order
};

class ConvertOnReadTest : public test::WorkareaTest {
 protected:
  // The table in two workareas, the second in convert-on-read mode.
  void OpenBoth(const std::string& eager, const std::string& lazy, const std::string& options = "") {
    Select(kEager);
    USE(eager + options + " ALIAS EAGER");
    ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
    Select(kLazy);
    USE(lazy + options + " ALIAS LAZY");
    ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
    EXPECT_FALSE(SetConvertOnRead(true));
  }

  // Runs each step in both workareas; the lazy one reads the step's fields, then is compared
  // whole, as a write or a copy of the typed record takes it.
  void ExpectSameAfter(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      Select(kEager);
      step.run();
      const uint16_t eager_code = error_state.ErrorCode;
      std::vector<Shown> eager;
      for (int n = 1; n <= FieldCount(); ++n) eager.push_back(Show(n));
      const uint32_t eager_record = RecNo();
      const bool eager_eof = dEOF(), eager_bof = dBOF();
      const std::string eager_whole = WholeTyped();

      Select(kLazy);
      step.run();
      EXPECT_EQ(error_state.ErrorCode, eager_code);
      EXPECT_EQ(RecNo(), eager_record);
      EXPECT_EQ(dEOF(), eager_eof);
      EXPECT_EQ(dBOF(), eager_bof);
      EXPECT_EQ(*FieldAddress(0), static_cast<uint8_t>(eager_whole[0])) << "the deletion flag";
      bool address_first = true;
      for (int n : step.read) {
        EXPECT_EQ(Show(n, address_first), eager[n - 1]) << "field " << n;
        address_first = !address_first;
      }
      SettleTyped(*CurrentWorkarea());
      EXPECT_EQ(WholeTyped(), eager_whole);
    }
  }
};

const std::vector<int> kAll = {1, 2, 3, 4, 5, 6, 7, 8};

TEST_F(ConvertOnReadTest, EverySlotKindReadsAsWhenEveryMoveConvertsIt) {
  const std::string table = Table("t.dbf", kFields, kMovies, kFlags);
  OpenBoth(table, table);
  ExpectSameAfter({
      {"USE", [] {}, kAll},
      {"SKIP 1", [] { SKIP(1); }, {8, 1, 5}},
      {"SKIP 1, nothing read", [] { SKIP(1); }, {}},
      {"SKIP -1", [] { SKIP(-1); }, {3, 3, 2}},
      {"GO 3", [] { GO(3); }, {4, 6, 7}},
      {"SKIP 2", [] { SKIP(2); }, {8, 7, 6, 5, 4, 3, 2, 1}},
      {"GoBottom", [] { GoBottom(); }, kAll},
      {"SKIP 1 to the end", [] { SKIP(1); }, kAll},
      {"SKIP -1 from the end", [] { SKIP(-1); }, {2}},
      {"GoTop", [] { GoTop(); }, {5}},
      {"SKIP -1 before the start", [] { SKIP(-1); }, {1, 5}},
      {"ClearRecord", [] { ClearRecord(); }, {1, 2, 3}},
      {"deleted records hidden", [] { SetIgnoreDel(true); GO(3); SKIP(1); }, kAll},
      {"SKIP 0", [] { SKIP(0); }, {5}},
      {"Dbf4RawGo", [] { Dbf4RawGo(4); }, {5, 8}},
      {"GO beyond the end keeps the typed record", [] { GO(2); FieldAddress(1); GO(99); }, kAll},
  });
}

TEST_F(ConvertOnReadTest, NullsAndBinaryKindsReadAsWhenEveryMoveConvertsThem) {
  // N null in record 2 (bit 0), V null (bit 1), V shorter in record 1 (bit 2), Q's length bit 3.
  const std::vector<test::ForeignField> fields = {
      {"ID", 'I', 4, 0, kFieldBinary}, {"PRICE", 'Y', 8},  {"WEIGHT", 'B', 8, 2},
      {"SEEN", 'T', 8},                {"N", 'N', 5, 1, kFieldNullable},
      {"V", 'V', 6, 0, kFieldNullable}, {"Q", 'Q', 4, 0, kFieldBinary},
      {"_NullFlags", '0', 1, 0, kFieldSystem | kFieldBinary}};
  auto record = [](int32_t id, int64_t price, double weight, int32_t day, const std::string& n,
                   const std::string& v, const std::string& q, uint8_t flags) {
    return test::FoxInt(id) + test::FoxCurrency(price) + test::FoxDouble(weight) +
           test::FoxDateTime(day, 1000) + n + v + q + std::string(1, static_cast<char>(flags));
  };
  test::WriteFileBytes(
      dir.file("fox.dbf"),
      test::FoxProTable(0x30, fields,
                        {record(7, -12345, 2.25, 2460370, " 12.5", std::string("h\x82\0\0\0\2", 6),
                                std::string("\x01\xFF\0\2", 4), 0x04 | 0x08),
                         record(8, 0, -0.5, 0, "     ", std::string(6, '\0'), "\xFE\xFD\xFC\xFB", 0x01 | 0x02),
                         record(9, 1, 0, 1, "  1.0", "abcdef", "wxyz", 0)}));
  OpenBoth(dir.file("fox.dbf"), dir.file("fox.dbf"));
  ExpectSameAfter({
      {"USE", [] {}, {5, 6}},
      {"SKIP 1", [] { SKIP(1); }, {6, 5, 1}},
      {"SKIP 1 again", [] { SKIP(1); }, {1, 2, 3, 4, 5, 6, 7}},
      {"SKIP -1", [] { SKIP(-1); }, {7, 6, 5, 4, 3, 2, 1}},
      {"GO 1", [] { GO(1); }, {7}},
      {"ClearRecord", [] { ClearRecord(); }, {5, 6, 7}},
  });
}

TEST_F(ConvertOnReadTest, WritesThroughConvertedSlotsStoreWhatTheDefaultModeStores) {
  const std::string eager = Table("eager.dbf", kFields, kMovies, kFlags);
  const std::string lazy = Table("lazy.dbf", kFields, kMovies, kFlags);
  OpenBoth(eager, lazy, " EXCLUSIVE");
  // Each write fetches the addresses it writes through after the move, as the mode asks; the
  // slots it never reads are taken from the record.
  ExpectSameAfter({
      {"REPLACE one field", [] { GO(2); PutText(1, "BETTER"); REPLACE(); }, {1, 5}},
      {"REPLACE nothing read", [] { GO(5); REPLACE(); }, {}},
      {"REPLACE a number", [] { GO(3); PutInt32(4, 1977); REPLACE(); }, kAll},
      {"REPLACE after a read", [] { SKIP(1); FieldAddress(3); PutInt32(6, 5); REPLACE(); }, {6}},
      {"DeleteRec", [] { GO(1); DeleteRec(); }, {1}},
      {"APPEND a cleared record", [] { ClearRecord(); PutText(1, "NEW"); PutInt32(4, 2024); APPEND(); }, kAll},
      {"APPEND a copy of record 3", [] { GO(3); PutText(1, "COPY"); APPEND(); }, {1}},
      {"TypedToRecord", [] { GO(2); PutText(1, "BUFFER"); TypedToRecord(); }, {1}},
  });
  for (int area : {kEager, kLazy}) {
    Select(area);
    CloseArea();
  }
  EXPECT_EQ(test::ReadFileBytes(lazy), test::ReadFileBytes(eager));
}

TEST_F(ConvertOnReadTest, ACallersBufferHoldsTheWholeRecordOnceSettled) {
  const std::string table = Table("t.dbf", kFields, kMovies, kFlags);
  Select(kEager);
  USE(table + " ALIAS EAGER");
  SKIP(2);
  const std::string record3 = WholeTyped();
  // Zeros, as the engine's own buffer starts: a date slot has room the display text leaves alone.
  std::vector<uint8_t> buffer(record3.size(), 0);
  Select(kLazy);
  USE(table + " ALIAS LAZY", buffer.data(), buffer.size());
  ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
  SetConvertOnRead(true);
  SKIP(2);
  const uint8_t* year = FieldAddress(4);
  EXPECT_GE(year, buffer.data());
  EXPECT_LT(year, buffer.data() + buffer.size());
  EXPECT_EQ(std::memcmp(year, record3.data() + (year - buffer.data()), 4), 0);
  SettleTyped(*CurrentWorkarea());
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), record3);
}

TEST_F(ConvertOnReadTest, TheModeIsTheWorkareasUntilItCloses) {
  const std::string table = Table("t.dbf", kFields, kMovies, kFlags);
  Select(kEager);
  EXPECT_FALSE(SetConvertOnRead(true));
  ExpectError(code::kNoDatabase, "No database in use [SetConvertOnRead]  WorkArea = 1");
  Select(kEager);
  USE(table + " ALIAS EAGER");
  SKIP(2);
  const std::string record3 = WholeTyped();
  SKIP(-2);
  Select(kLazy);
  USE(table + " ALIAS LAZY");
  EXPECT_FALSE(ConvertOnRead());
  // Addresses kept from the default mode: after switching back they show the current record.
  const uint8_t* whole = FieldAddress(0);
  EXPECT_FALSE(SetConvertOnRead(true));
  EXPECT_TRUE(SetConvertOnRead(true));
  SKIP(1);
  FieldAddress(2);
  SKIP(1);
  EXPECT_TRUE(ConvertOnRead()) << "kept across moves";
  EXPECT_TRUE(SetConvertOnRead(false));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(whole), record3.size()), record3);
  SKIP(-2);
  SetConvertOnRead(true);
  Select(kEager);
  EXPECT_FALSE(ConvertOnRead()) << "the mode of one workarea only";
  Select(kLazy);
  USE(table + " ALIAS LAZY");
  EXPECT_FALSE(ConvertOnRead()) << "a new table starts in the default mode";
}

TEST_F(ConvertOnReadTest, ASlotShowsTheRecordAsTheLastMoveReadIt) {
  const std::string table = Table("t.dbf", kFields, kMovies, kFlags);
  OpenBoth(table, table);  // shared
  auto replace_title = [](const std::string& title) {
    Select(kEager);
    GO(2);
    ASSERT_TRUE(RLock());
    PutText(1, title);
    REPLACE();
    ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
    Unlock();
    Select(kLazy);
  };
  // Moves backward, so that no record comes from a window read before the change.
  auto go_back_to_2 = [] {
    GO(3);
    GO(2);
  };
  replace_title("SECOND");
  go_back_to_2();
  EXPECT_EQ(TypedText(1), "SECOND");
  go_back_to_2();  // nothing read since
  replace_title("THIRD");
  EXPECT_EQ(TypedText(1), "SECOND") << "the record this workarea read, as without the mode";
  go_back_to_2();
  EXPECT_EQ(TypedText(1), "THIRD ");
}

}  // namespace
}  // namespace sorvel
