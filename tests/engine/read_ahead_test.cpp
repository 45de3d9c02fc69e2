// Reading ahead in shared use: a forward scan takes records from one read of many, yet sees what
// another program wrote once the window's age bound has passed, after any lock of ours and on any
// move backward.
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "engine/dbf4.h"
#include "engine/file_io.h"
#include "workarea_fixture.h"

namespace sorvel {
namespace {

using test::WorkareaTest;

const std::vector<test::FieldSpec> kNames = {{"NAME", 'C', 8}};
constexpr uint64_t kHeaderLength = 32 + 32 + 1;
constexpr uint64_t kRecordLength = 1 + 8;

// Another open of the file, as another program would have, rewriting record n's name.
void WriteElsewhere(const std::string& table, uint32_t record_number, const std::string& name) {
  File other;
  ASSERT_EQ(other.Open(table, kAccessReadWrite | kShareDenyNone), 0);
  std::string text = name;
  text.resize(8, ' ');
  ASSERT_EQ(other.WriteAt(kHeaderLength + (record_number - 1) * kRecordLength + 1, text.data(), text.size()), 0);
}

struct WindowAge {
  explicit WindowAge(std::chrono::milliseconds age) { read_ahead_settings.window_age = age; }
  ~WindowAge() { read_ahead_settings = ReadAheadSettings{}; }
};

class ReadAheadTest : public WorkareaTest {
 protected:
  std::string NamesTable() {
    std::vector<std::string> records;
    for (int n = 1; n <= 40; ++n) records.push_back("name" + std::to_string(n));
    return Table("names.dbf", kNames, records);
  }
};

TEST_F(ReadAheadTest, AForwardScanSeesAnotherProgramsChangeOnceTheBoundPassesOrItLocksOrMovesBack) {
  struct Case {
    const char* what;
    // From record 2, with record 3 changed elsewhere after the window was read: ends on record 3.
    std::function<void()> reach_record_3;
  };
  const Case cases[] = {
      {"the window's age bound passed",
       [] {
         std::this_thread::sleep_for(std::chrono::milliseconds(120));
         SKIP(1);
       }},
      {"an append lock of ours",
       [] {
         ASSERT_TRUE(ALock());
         SKIP(1);
         Unlock();
       }},
      {"a record lock of ours",
       [] {
         ASSERT_TRUE(RLock());
         SKIP(1);
       }},
      {"a move backward",
       [] {
         SKIP(1);
         SKIP(1);
         SKIP(-1);
       }},
      {"a jump",
       [] {
         GO(1);
         GO(3);
       }},
  };
  WindowAge age(std::chrono::milliseconds(100));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string table = NamesTable();
    USE(table);
    ASSERT_EQ(error_state.ErrorCode, 0);
    GO(1);
    SKIP(1);  // the window: records 2 onwards
    ASSERT_EQ(TypedText(1), "name2   ");
    WriteElsewhere(table, 3, "changed");
    c.reach_record_3();
    EXPECT_EQ(RecNo(), 3u);
    EXPECT_EQ(TypedText(1), "changed ");
    CloseAllAreas();
  }
}

TEST_F(ReadAheadTest, AScanReadsEveryRecordAndTheOnesOthersAppendAtTheEnd) {
  const std::string table = NamesTable();
  USE(table);
  int seen = 0;
  for (GoTop(); !dEOF(); SKIP(1)) {
    ++seen;
    std::string name = "name" + std::to_string(seen);
    name.resize(8, ' ');
    ASSERT_EQ(TypedText(1), name);
    if (seen == 40) {
      // Another program appends one more while the scan is at the end.
      File other;
      ASSERT_EQ(other.Open(table, kAccessReadWrite | kShareDenyNone), 0);
      const char appended[] = " name41  \x1A";
      ASSERT_EQ(other.WriteAt(kHeaderLength + 40 * kRecordLength, appended, kRecordLength + 1), 0);
    }
  }
  EXPECT_EQ(seen, 41);
}

}  // namespace
}  // namespace sorvel
