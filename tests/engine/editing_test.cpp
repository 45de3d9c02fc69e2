/*
 * Checks the calls that change a table, from both ends: the error state and typed record the
 * caller sees, and the bytes left in the file. A test typically writes a small table, opens it
 * shared or exclusive, moves to a record, fills the typed record through its slots and then
 * appends or replaces, which turns the slots back into stored text. Shared use needs the matching
 * lock first, and moving or clearing reloads the slots, so they are filled after the move. File
 * bytes are compared with fixed record offsets, and logging index hooks show the order of steps
 * inside a change.
 */
#include <cstring>
#include <string>
#include <vector>

#include "dates/TimeDate.h"
#include "engine/dbf4.h"
#include "workarea_fixture.h"

namespace sorvel {
namespace {

using test::Bytes;
using test::FieldSpec;
using test::WorkareaTest;

// Header length 32 + 5 * 32 + 1 = 193, record length 1 + 5 + 3 + 8 + 1 + 10 = 28.
const std::vector<FieldSpec> kPeople = {
    {"NAME", 'C', 5}, {"AGE", 'N', 3}, {"BORN", 'D', 8}, {"OK", 'L', 1}, {"NOTES", 'M', 10}};
constexpr size_t kHeaderLength = 193;
constexpr size_t kRecordLength = 28;
// Each row is 27 characters, without the deletion flag that comes first in the file. In a stored
// record NAME therefore starts at 1, AGE at 6, BORN at 9, OK at 17 and NOTES at 18.
const std::vector<std::string> kThree = {"alice 4219800101T         0",
                                         "bob    7        F         0",
                                         "carol 9920011231T         0"};

// A text slot is a length byte followed by the characters. The blanks go in first so that a
// shorter text leaves no tail of the old value, and the copy stops at the slot's length: "dave" in
// NAME becomes "dave ".
void SetText(int field, const std::string& text) {
  uint8_t* slot = FieldAddress(field);
  std::memset(slot + 1, ' ', slot[0]);
  std::memcpy(slot + 1, text.data(), std::min<size_t>(text.size(), slot[0]));
}

// For AGE, whose slot is a 32-bit integer because the field has no decimals; the text form is made
// only when the record is stored.
void SetInt(int field, int32_t value) { std::memcpy(FieldAddress(field), &value, sizeof value); }

// The name as the engine holds it, for building expected messages; it has to be asked while the
// table is open.
std::string Name() { return CurrentWorkarea()->dbf.file_name; }

// Record numbers start at 1, so record 2 begins at 193 + 28 = 221. The result includes the
// deletion flag, and the caller must know that the file reaches that far.
std::string StoredRecord(const Bytes& bytes, uint32_t record_number) {
  const size_t at = kHeaderLength + (record_number - 1) * kRecordLength;
  return std::string(bytes.begin() + at, bytes.begin() + at + kRecordLength);
}

// Index hooks that write down each call with what the typed record's NAME holds at that moment.
struct HookLog {
  static inline std::vector<std::string> calls;
  // Reads the slot during the hook call itself, since the engine changes the typed record's
  // content between one hook and the next.
  static void Note(const char* what) {
    const uint8_t* slot = FieldAddress(1);
    calls.push_back(std::string(what) + ":" +
                    std::string(reinterpret_cast<const char*>(slot) + 1, slot[0]));
  }
  static void Install() {
    calls.clear();
    index_hooks.present = true;
    index_hooks.IndexOrderActive = [] { return true; };
    index_hooks.IndexLockSemaphore = [](bool on) { calls.push_back(on ? "lock on" : "lock off"); };
    index_hooks.IndexAddKeys = [] { Note("add"); };
    index_hooks.IndexBeforeReplace = [] { Note("before"); };
    index_hooks.IndexAfterReplace = [] { Note("after"); };
  }
};

class EditingTest : public WorkareaTest {
 protected:
  std::string People(const std::vector<std::string>& records = kThree) {
    return Table("people.dbf", kPeople, records);
  }
};

TEST_F(EditingTest, AppendNeedsTheAppendLockInSharedUse) {
  const std::string table = People();
  USE(table);
  ClearRecord();
  SetText(1, "dave");
  APPEND();
  ExpectError(5, "File must be locked to append: " + Name() + " [APPEND]");
  // A record lock does not stand in for the append lock: the second attempt fails with the same
  // code.
  GO(2);
  ASSERT_TRUE(RLock());
  APPEND();
  EXPECT_EQ(error_state.ErrorCode, 5);
  Unlock();
  EXPECT_EQ(RecCount(), 3u);

  ASSERT_TRUE(ALock());
  // GO(2) has loaded bob's record into the slots, so they are cleared again before the new values
  // go in.
  ClearRecord();
  SetText(1, "dave");
  SetInt(2, 31);
  APPEND();
  ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
  EXPECT_EQ(RecCount(), 4u);
  EXPECT_EQ(RecNo(), 4u);
  EXPECT_FALSE(dEOF());
  EXPECT_FALSE(dBOF());
  EXPECT_EQ(FieldText(2), " 31");
  CloseArea();

  USE(table + " EXCLUSIVE");
  ClearRecord();
  APPEND();  // exclusive use needs no lock
  EXPECT_EQ(error_state.ErrorCode, 0);
  EXPECT_EQ(RecCount(), 5u);
  CloseArea();
  const Bytes bytes = test::ReadFileBytes(table);
  // The header keeps the record count as a 32-bit number at offset 4.
  EXPECT_EQ(test::Get32(bytes, 4), 5u);
  EXPECT_EQ(StoredRecord(bytes, 4), " dave  31        F         0");
  // After a cleared record: blank text and date, number 0, logical F, memo number 0.
  EXPECT_EQ(StoredRecord(bytes, 5), "        0        F         0");
  // 193 + 5 * 28 + 1 = 334: the last byte is the end-of-file mark, which must move behind each
  // appended record and appear once.
  EXPECT_EQ(bytes.size(), kHeaderLength + 5 * kRecordLength + 1);
  EXPECT_EQ(bytes.back(), 0x1A);
}

TEST_F(EditingTest, ReplaceWritesTheTypedRecordOverALockedCurrentRecord) {
  const std::string table = People();
  USE(table);
  GO(2);
  SetText(1, "bobby");
  REPLACE();
  ExpectError(1200, "Record #2 in " + Name() + " [REPLACE]");
  ASSERT_TRUE(RLock());
  SetText(1, "bobby");
  SetInt(2, 1234);  // too wide for N 3: stored as asterisks, read back as such
  REPLACE();
  ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
  EXPECT_EQ(RecNo(), 2u);
  EXPECT_EQ(TypedText(1), "bobby");
  EXPECT_EQ(FieldText(2), "***");
  // The lock taken on record 2 does not cover record 3, whose bytes are compared with the original
  // row below.
  GO(3);
  REPLACE();
  EXPECT_EQ(error_state.ErrorCode, 1200);
  CloseArea();
  const Bytes bytes = test::ReadFileBytes(table);
  EXPECT_EQ(StoredRecord(bytes, 2), " bobby***        F         0");
  EXPECT_EQ(StoredRecord(bytes, 3), " " + kThree[2]);
}

TEST_F(EditingTest, ReplaceRefusesTheEndOfFileAndAnEmptyTable) {
  const std::string table = People();
  const std::string empty = Table("empty.dbf", kPeople, {});
  const Bytes empty_before = test::ReadFileBytes(empty);
  struct Case {
    std::string command;
    const char* ending;
  };
  // The last case opens the empty table shared and takes no lock, yet expects 212 and not 1200:
  // emptiness is reported ahead of the missing lock.
  const Case cases[] = {
      {table + " EXCLUSIVE", " is at EOF. [REPLACE]"},
      {empty + " EXCLUSIVE", " is empty. [REPLACE]"},
      {empty, " is empty. [REPLACE]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    USE(c.command);
    GoBottom();
    SKIP(1);
    REPLACE();
    ExpectError(212, "Database \"" + Name() + "\"" + c.ending);
    CloseArea();
  }
  EXPECT_EQ(test::ReadFileBytes(empty), empty_before);
}

// The typed record shows two-digit years here; a REPLACE that changes only the name stores every
// date as it was, and a date written with its four-digit year is stored as written.
TEST_F(EditingTest, ReplaceKeepsTheCenturyOfEveryDate) {
  // Each of these years lies outside 1956 to 2055, the span two digits can mean with the epoch set
  // below. Reading the display back would change them all: 1927 shows as 27 and would return as
  // 2027, 2060 as 1960.
  const char* dates[] = {"18991231", "19030404", "19270110", "19501231", "19551231",
                         "20600601", "00010101", "99991231"};
  std::vector<std::string> records;
  for (const char* date : dates) records.push_back(std::string("x      1") + date + "F         0");
  USE(Table("dates.dbf", kPeople, records) + " EXCLUSIVE");
  date_settings.CenturyOn = false;
  date_settings.EpochYear = 1956;
  for (uint32_t n = 1; n <= records.size(); ++n) {
    SCOPED_TRACE(dates[n - 1]);
    GO(static_cast<int32_t>(n));
    ASSERT_EQ(FieldAddress(3)[0], 8) << "a two-digit display";
    SetText(1, "y");
    REPLACE();
    ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
    EXPECT_EQ(FieldText(1), "y    ");
    EXPECT_EQ(FieldText(3), dates[n - 1]);
    // Day numbers carry the century, so this fails if the year was taken from the two-digit
    // display.
    EXPECT_EQ(DtosToDayNumber(dates[n - 1]), FieldDayNumber(3));
  }
  struct Typed { const char* text; const char* stored; };
  // The order matters, as each entry starts from the date the one before stored. "12/25/36" first
  // means 2036; once 1936 is stored, the same text equals the display and changes nothing. 1900
  // was no leap year, so its 29 February is stored blank.
  const Typed typed[] = {
      {"12/25/36", "20361225"}, {"12/25/1936", "19361225"},
      {"12/25/36", "19361225"},  // what the slot shows now: the stored date stays
      {"02/29/1900", "        "},
      {"01/01/0001", "00010101"}, {"  /  /  ", "        "},
  };
  GO(1);
  for (const Typed& t : typed) {
    SCOPED_TRACE(t.text);
    uint8_t* slot = FieldAddress(3);
    // The length byte is set along with the text because a four-digit year takes 10 characters
    // while the display has 8; SetText would cut it.
    slot[0] = static_cast<uint8_t>(std::strlen(t.text));
    std::memcpy(slot + 1, t.text, slot[0]);
    REPLACE();
    EXPECT_EQ(std::string(FieldText(3)), t.stored);
  }
}

TEST_F(EditingTest, IndexHooksSeeTheOldRecordBeforeAndTheNewAfter) {
  const std::string table = People();
  USE(table + " EXCLUSIVE");
  GO(2);
  // Installed after opening and moving, so the log holds only what REPLACE itself calls.
  HookLog::Install();
  SetText(1, "bert");
  REPLACE();
  ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
  // The slot already held "bert" when REPLACE began, yet the first hook sees "bob": the old record
  // is brought back for removing its keys, then the new one is restored.
  EXPECT_EQ(HookLog::calls,
            (std::vector<std::string>{"lock on", "before:bob  ", "after:bert ", "lock off"}));
  EXPECT_EQ(TypedText(1), "bert ");

  HookLog::calls.clear();
  ClearRecord();
  SetText(1, "eve");
  APPEND();
  // An append has no earlier record, so a single hook call adds the keys.
  EXPECT_EQ(HookLog::calls, (std::vector<std::string>{"lock on", "add:eve  ", "lock off"}));

  // A missing swap buffer stops the change before anything is touched.
  HookLog::calls.clear();
  CurrentWorkarea()->swap.clear();
  REPLACE();
  ExpectError(254, Name() + " Swap-buffer NIL. [REPLACE]");
  EXPECT_TRUE(HookLog::calls.empty());
}

TEST_F(EditingTest, AFailedWriteIsReportedAfterTheIndexSemaphoreIsOff) {
  const std::string table = People();
  const Bytes before = test::ReadFileBytes(table);
  // Opened for reading only, the table still accepts locks but refuses writes, so the failure
  // comes from the write and not from a lock check.
  dbf4_settings.open_mode_override = kAccessRead | kShareDenyNone;
  USE(table);
  ASSERT_EQ(error_state.ErrorCode, 0);
  HookLog::Install();
  error_state.CheckErrors = true;
  // Errors now arrive as exceptions. The semaphore must be released even when one leaves APPEND or
  // REPLACE, which the "lock off" entries prove.
  error_state.RaiseErrors = true;
  ASSERT_TRUE(ALock());
  ClearRecord();
  SetText(1, "zed");
  EXPECT_THROW(APPEND(), ESorvelError);
  EXPECT_EQ(error_state.ErrorCode, 5);
  // No keys for a record that was never written.
  EXPECT_EQ(HookLog::calls, (std::vector<std::string>{"lock on", "lock off"}));
  EXPECT_EQ(RecCount(), 3u);
  Unlock();

  GO(1);
  ASSERT_TRUE(RLock());
  HookLog::calls.clear();
  SetText(1, "zed");
  EXPECT_THROW(REPLACE(), ESorvelError);
  // Unlike the append, a replace has called both index hooks by the time the failed write is
  // reported.
  EXPECT_EQ(HookLog::calls,
            (std::vector<std::string>{"lock on", "before:alice", "after:zed  ", "lock off"}));
  error_state.CheckErrors = false;
  CloseArea();
  EXPECT_EQ(test::ReadFileBytes(table), before);
}

TEST_F(EditingTest, DeleteAndRecallWriteOnlyTheFlagOfALockedRecord) {
  const std::string table = People();
  const Bytes before = test::ReadFileBytes(table);
  USE(table);
  GO(2);
  DeleteRec();
  ExpectError(1200, Name() + " Record not locked [DeleteRec]");
  RecallRec();
  ExpectError(1200, "Record not locked [RecallRec]");
  ASSERT_TRUE(ALock());
  DeleteRec();
  EXPECT_EQ(error_state.ErrorCode, 1200);  // the append lock is not the record's lock
  Unlock();
  EXPECT_EQ(test::ReadFileBytes(table), before);

  ASSERT_TRUE(RLock());
  SetText(1, "XXXXX");  // not written: only the flag goes to the file
  DeleteRec();
  ASSERT_EQ(error_state.ErrorCode, 0);
  // The typed record keeps the flag as 1 or 0, the file as an asterisk or a blank.
  EXPECT_EQ(*FieldAddress(0), 1);
  EXPECT_EQ(Peek(0, 2), "*");
  EXPECT_EQ(RecNo(), 2u);
  Bytes expected = before;
  // Only the flag of record 2, at 193 + 28 = 221, may differ. Comparing the whole file also proves
  // that the edited name and the header were left alone.
  expected[kHeaderLength + kRecordLength] = '*';
  EXPECT_EQ(test::ReadFileBytes(table), expected);

  RecallRec();
  ASSERT_EQ(error_state.ErrorCode, 0);
  EXPECT_EQ(*FieldAddress(0), 0);
  EXPECT_EQ(Peek(0, 2), " ");
  EXPECT_EQ(test::ReadFileBytes(table), before);
  CloseArea();

  USE(table + " EXCLUSIVE");
  GoBottom();
  SKIP(1);
  // The two calls differ at the end of the file: deleting passes silently, recalling reports 1103.
  DeleteRec();  // nothing to delete at the end
  EXPECT_EQ(error_state.ErrorCode, 0);
  RecallRec();
  ExpectError(1103, Name() + " at EOF [RecallRec]");
  GO(3);
  // Exclusive use needs no record lock here.
  DeleteRec();
  EXPECT_EQ(error_state.ErrorCode, 0);
  CloseArea();
  EXPECT_EQ(test::ReadFileBytes(table)[kHeaderLength + 2 * kRecordLength], '*');
}

TEST_F(EditingTest, PeekAndPokeWorkOnTheStoredFieldText) {
  const std::string table = People();
  USE(table);
  EXPECT_EQ(Peek(1, 3), "carol");
  EXPECT_EQ(Peek(2, 2), "  7");
  EXPECT_EQ(Peek(0, 1), " ");
  Poke("x", 1, 1);
  ExpectError(1200, "Record not locked [Poke(x,1,1)]");
  Poke(std::string(120, 'y'), 1, 1);
  // The quoted call is cut to 100 characters, so a long text cannot swell the message.
  EXPECT_EQ(error_state.ErrorMessage.size(), std::string("Record not locked ").size() + 100);
  GO(1);
  ASSERT_TRUE(RLock());
  struct Case {
    std::string text;
    int field;
    const char* stored;
  };
  // The entries build on each other: "ann" over "alice" gives "annce", which "bartholomew" then
  // overwrites. Poke writes from the left without aligning numbers, so "5" over " 42" gives "542".
  // Field 0 is the one-character deletion flag.
  const Case cases[] = {
      {"ann", 1, "annce"},          // shorter text leaves the rest as it was
      {"bartholomew", 1, "barth"},  // longer text is cut at the field length
      {"", 1, "barth"},
      {"*deleted", 0, "*"},
      {"5", 2, "542"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The refused calls above left 1200 behind; clearing it makes the check speak for this call
    // alone.
    error_state.ErrorCode = 0;
    Poke(c.text, c.field, 1);
    EXPECT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
    EXPECT_EQ(Peek(c.field, 1), c.stored);
  }
  EXPECT_EQ(Peek(2, 2), "  7");  // the neighbour is untouched
  CloseArea();
}

TEST_F(EditingTest, PeekAndPokeOutOfRangeFailWithoutTouchingTheFile) {
  const std::string table = People();
  const Bytes before = test::ReadFileBytes(table);
  USE(table + " EXCLUSIVE");
  struct Case {
    int field;
    int32_t record;
    uint16_t code;
    std::string call;  // the bracketed part, after "Peek" or "Poke(z,"
  };
  // Valid fields run from 0, the flag, to 5, and valid records from 1 to 3, so 6 and 4 are the
  // first values past the end. The table is open exclusively, so a missing lock cannot be what
  // stops the call.
  const Case cases[] = {
      {6, 1, 220, "6,1)]"},  {-1, 1, 220, "-1,1)]"}, {1, 0, 212, "1,0)]"},
      {1, 4, 212, "1,4)]"},  {0, -7, 212, "0,-7)]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    const std::string file_part = c.code == 212 ? "Invalid record number = " +
                                                      std::to_string(c.record) + " (" +
                                                      Name() + ") "
                                                : "Invalid field number. ";
    error_state.ErrorCode = 0;
    EXPECT_EQ(Peek(c.field, c.record), "");
    ExpectError(c.code, file_part + "[Peek(" + c.call);
    error_state.ErrorCode = 0;
    Poke("z", c.field, c.record);
    ExpectError(c.code, file_part + "[Poke(z," + c.call);
  }
  CloseArea();
  EXPECT_EQ(test::ReadFileBytes(table), before);
}

TEST_F(EditingTest, EditingWithoutATableFails) {
  Select(9);
  struct Case {
    const char* name;
    void (*call)();
  };
  // With no table open the messages name the calls as "Append" and "Replace", while the errors
  // raised on an open table say "[APPEND]" and "[REPLACE]".
  const Case cases[] = {
      {"Append", [] { APPEND(); }},       {"Replace", [] { REPLACE(); }},
      {"DeleteRec", [] { DeleteRec(); }}, {"RecallRec", [] { RecallRec(); }},
      {"Peek", [] { Peek(1, 1); }},       {"Poke", [] { Poke("a", 1, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.call();
    ExpectError(215, std::string("No database in use [") + c.name + "]  WorkArea = 9");
  }
}

}  // namespace
}  // namespace sorvel
