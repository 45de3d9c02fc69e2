#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "engine/dbf4.h"
#include "workarea_fixture.h"

namespace sorvel {
namespace {

using test::WorkareaTest;

// Another process holding the table open until it is released.
class OtherProcess {
 public:
  OtherProcess(const std::string& command) {
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(release[1]);
      error_state.CheckErrors = false;
      USE(command);
      const char opened = error_state.ErrorCode == 0 ? 'y' : 'n';
      if (write(ready[1], &opened, 1) != 1) _exit(2);
      char ignored;
      while (read(release[0], &ignored, 1) > 0) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char opened = 'n';
    if (read(ready[0], &opened, 1) != 1) opened = 'n';
    opened_ = opened == 'y';
    close(ready[0]);
  }
  ~OtherProcess() {
    close(release_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  bool opened() const { return opened_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool opened_ = false;
};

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
    OtherProcess other(table + c.other);
    ASSERT_TRUE(other.opened());
    USE(table + c.mine);
    EXPECT_EQ(error_state.ErrorCode, c.code) << error_state.ErrorMessage;
    EXPECT_EQ(CurrentWorkarea() != nullptr, c.code == 0);
    CloseArea();
  }
  OtherProcess gone(table + " EXCLUSIVE");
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
    EXPECT_EQ(bytes.size(), 32u + 32 + 1 + 2 * 4 + 1);
    EXPECT_EQ(bytes.back(), 0x1A);
  }
}

}  // namespace
}  // namespace sorvel
