/*
 * Checks what a second process sees of a table, and what a process leaves in the file when it
 * ends. A child process opens the table and keeps it while the parent tries its own open, so
 * sharing is tested across real process boundaries. The shutdown test turns this round: the
 * process that dies is the child, and the parent then reads the raw bytes it left.
 */
#include <cstdlib>

#include "child_process.h"
#include "engine/dbf4.h"
#include "workarea_fixture.h"

namespace sorvel {
namespace {

using test::HoldingChild;
using test::WorkareaTest;

// Another program holding the table open.
HoldingChild HoldingOpen(const std::string& command) {
  // The lambda runs after HoldingOpen was called with a possibly temporary string, so it keeps its
  // own copy of the command. Its result is what succeeded() is asked for below.
  return HoldingChild([command] {
    USE(command);
    return error_state.ErrorCode == 0;
  });
}

class SharingTest : public WorkareaTest {};

TEST_F(SharingTest, ExclusiveUseKeepsOtherProgramsOut) {
  const std::string table = Table("t.dbf", {{"ID", 'C', 3}}, {"001"});
  struct Case {
    const char* other;
    const char* mine;
    uint16_t code;
  };
  const Case cases[] = {
      {" EXCLUSIVE", "", code::kSharingViolation},
      {" EXCLUSIVE", " EXCLUSIVE", code::kSharingViolation},
      {"", " EXCLUSIVE", code::kSharingViolation},
      {"", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("other '") + c.other + "', mine '" + c.mine + "'");
    HoldingChild other = HoldingOpen(table + c.other);
    ASSERT_TRUE(other.succeeded());
    USE(table + c.mine);
    EXPECT_EQ(error_state.ErrorCode, c.code) << error_state.ErrorMessage;
    EXPECT_EQ(CurrentWorkarea() != nullptr, c.code == 0);
    CloseArea();
  }
  HoldingChild gone = HoldingOpen(table + " EXCLUSIVE");
}

TEST_F(SharingTest, ShutdownWritesTheHeadersOfChangedTables) {
  struct Case {
    const char* what;
    void (*end)();
    int exit_code;
    const char* output;
  };
  const Case cases[] = {
      {"normal exit", [] { std::exit(0); }, 0, ""},
      {"halting report", [] {
         error_state.CheckErrors = true;
         error_state.RaiseErrors = false;
         Select(34);
       }, 220, "Program halted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string table = Table("t.dbf", {{"ID", 'C', 3}}, {"001"});
    // The statement runs in a process of its own, since both endings terminate it; the parent has
    // no area open.
    EXPECT_EXIT(
        {
          USE(table);
          Select(2);
          USE(table + " ALIAS second");
          AppendDbfRecord(CurrentWorkarea()->dbf);
          c.end();
        },
        ::testing::ExitedWithCode(c.exit_code), c.output);
    const test::Bytes bytes = test::ReadFileBytes(table);
    EXPECT_EQ(test::Get32(bytes, 4), 2u);
    // One header block, one descriptor, the terminator, two records of flag plus three characters,
    // and the end byte: 74 bytes.
    EXPECT_EQ(bytes.size(), 32u + 32 + 1 + 2 * 4 + 1);
    EXPECT_EQ(bytes.back(), 0x1A);
  }
}

}  // namespace
}  // namespace sorvel
