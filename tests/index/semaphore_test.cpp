/*
 * Runs several processes against one table to check how they share its semaphore file, which
 * counts users, registers readers, marks a writer and counts finished writes. A test plays one
 * program itself and forks Peer children for the others; pipes between them decide who acts when,
 * and sleeps create the overlaps. Registered reads leave their mark in the file, while brief reads
 * hold a lock and write nothing. The tests compare the bytes of the file and the time a call took.
 * A child's failed expectations reach the test through its exit status, so the parent has to check
 * what Wait returns.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "engine/svcommon.h"
#include "index/semaphore.h"
#include "support/test_support.h"

namespace sorvel {
namespace {

using Clock = std::chrono::steady_clock;

// A second program: a child process running `body`, told when to go on through a pipe each way.
class Peer {
 public:
  // The child runs the whole body inside this constructor and never returns from it; the parent
  // gets an object for talking to it. The body works on a copy of the test's memory, so what it
  // assigns there is not seen by the parent.
  explicit Peer(std::function<void(Peer&)> body) {
    if (pipe(to_child_) != 0 || pipe(to_parent_) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      // Each side closes the ends it does not use. A read on a pipe sees its end only when no
      // process has the write end open, and that is what lets Await return if the other side dies.
      close(to_child_[1]);
      close(to_parent_[0]);
      child_ = true;
      body(*this);
      // _exit skips the destructors and the rest of the test run, which belong to the parent.
      // Expectations that failed in the child become status 1.
      _exit(testing::Test::HasFailure() ? 1 : 0);
    }
    close(to_child_[0]);
    close(to_parent_[1]);
  }
  ~Peer() { Wait(); }
  pid_t pid() const { return pid_; }
  // Each side signals the other and waits for its signal.
  void Signal() {
    // The byte stays in the pipe until it is read, so a signal sent before the other side waits is
    // not lost.
    const char byte = 1;
    (void)!write(child_ ? to_parent_[1] : to_child_[1], &byte, 1);
  }
  void Await() {
    char byte = 0;
    (void)!read(child_ ? to_child_[0] : to_parent_[0], &byte, 1);
  }
  // Collects the child once and keeps its status for later calls. A child ended by a signal gives
  // -1, and one that exited gives its exit code. Afterwards pid() is 0, which kill() takes to mean
  // the whole process group, so a test must kill the child before it calls Wait.
  int Wait() {
    if (pid_ <= 0) return status_;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return status_;
  }

 private:
  int to_child_[2]{};
  int to_parent_[2]{};
  pid_t pid_ = 0;
  bool child_ = false;
  int status_ = -1;
};

class SemaphoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetErrorState();
    // The settings are global and some tests shorten or lengthen the timeout, so they go back to
    // their defaults both before and after a test.
    semaphore_settings = SemaphoreSettings{};
    table_name = test::CreateMovieTable(dir);
    ASSERT_EQ(table_file.Open(table_name, kAccessReadWrite | kShareDenyNone), 0);
  }
  void TearDown() override {
    semaphore_settings = SemaphoreSettings{};
    test::ResetErrorState();
  }

  // Each process opens the table itself, as a real program does.
  struct User {
    explicit User(const std::string& name, bool exclusive = false) : name(name), exclusive(exclusive) {
      table.Open(name, kAccessReadWrite | kShareDenyNone);
    }
    SemaphoreTable Table() { return SemaphoreTable{table, name, exclusive}; }
    // Logging in and out goes through here, while read and write protection is called on the
    // semaphore directly.
    void Do(SemaphoreOp op) { semaphore.Handle(op, Table()); }
    std::string name;
    bool exclusive;
    File table;
    IndexSemaphore semaphore;
  };

  std::string SemaphoreName() const { return SemaphoreFileNameFor(table_name); }
  // Reads the file as it stands, past any semaphore object. As the tests show, the first byte
  // counts users, the second holds registered readers or the writer's mark, and the third counts
  // finished writes. So {2, 0, 1, 0} means two users, nobody registered and one write done.
  test::Bytes Record() const { return test::ReadFileBytes(SemaphoreName()); }

  // Another program that logs in, signals, and on its cue makes one change, holding the lock for
  // `hold`, then logs out. Kept out, it fails after trying for ten seconds.
  std::function<void(Peer&)> OneChange(std::chrono::milliseconds hold = {}) {
    // The name and the hold time are captured by value, because the returned function is called
    // after OneChange has ended.
    return [name = table_name, hold](Peer& self) {
      User user(name);
      user.Do(SemaphoreOp::kLogin);
      self.Signal();
      self.Await();
      user.semaphore.SetLockSemaphoreProc(true, user.Table());
      std::this_thread::sleep_for(hold);
      user.semaphore.SetLockSemaphoreProc(false, user.Table());
      EXPECT_EQ(error_state.ErrorCode, 0);
      user.Do(SemaphoreOp::kLogout);
    };
  }

  test::TempDir dir;
  std::string table_name;
  File table_file;
};

TEST(SemaphoreFileName, BesideTheTableOrInTheSemaphoreDirectory) {
  // The semaphore name is the table's name with its extension replaced, or added when there is
  // none. A semaphore directory takes the place of the table's own, with or without a slash at its
  // end.
  struct Case { const char* dir; const char* table; const char* semaphore; };
  const Case cases[] = {
      {"", "/data/movie.dbf", "/data/movie.@S@"},
      {"", "/data/MOVIE.DBF", "/data/MOVIE.@S@"},
      {"", "movie", "movie.@S@"},
      {"/sem", "/data/movie.dbf", "/sem/movie.@S@"},
      {"/sem/", "/data/movie.dbf", "/sem/movie.@S@"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dir) + " " + c.table);
    semaphore_settings.SemaphoreDir = c.dir;
    EXPECT_EQ(SemaphoreFileNameFor(c.table), c.semaphore);
  }
  // This test has no fixture to restore the global settings, so it does that itself.
  semaphore_settings = SemaphoreSettings{};
}

TEST_F(SemaphoreTest, AnExclusiveTableNeverTouchesTheSemaphore) {
  User user(table_name, true);
  user.Do(SemaphoreOp::kLogin);
  user.semaphore.SetReadSemaphoreProc(true, user.Table());
  // The file must still be missing while read and write protection are both in force, so the check
  // comes before the releases.
  user.semaphore.SetLockSemaphoreProc(true, user.Table());
  EXPECT_FALSE(user.semaphore.logged_in());
  EXPECT_FALSE(std::filesystem::exists(SemaphoreName()));
  user.semaphore.SetLockSemaphoreProc(false, user.Table());
  user.semaphore.SetReadSemaphoreProc(false, user.Table());
  EXPECT_EQ(error_state.ErrorCode, 0);
}

TEST_F(SemaphoreTest, UsersAreCountedAndTheLastOneDeletesTheFile) {
  User user(table_name);
  user.Do(SemaphoreOp::kLogin);
  ASSERT_TRUE(user.semaphore.logged_in());
  EXPECT_EQ(Record(), (test::Bytes{1, 0, 0, 0}));
  Peer peer([&](Peer& self) {
    User other(table_name);
    other.Do(SemaphoreOp::kLogin);
    EXPECT_EQ(other.semaphore.users_at_login(), 2);
    self.Signal();
    self.Await();
    other.Do(SemaphoreOp::kLogout);
  });
  // The child signals after its login, so the count of 2 is certain to be in the file when it is
  // read.
  peer.Await();
  EXPECT_EQ(Record(), (test::Bytes{2, 0, 0, 0}));
  peer.Signal();
  EXPECT_EQ(peer.Wait(), 0);
  EXPECT_EQ(Record(), (test::Bytes{1, 0, 0, 0}));
  // The other user has left, so this logout takes the count from 1 to 0 and the file goes.
  user.Do(SemaphoreOp::kLogout);
  EXPECT_FALSE(user.semaphore.logged_in());
  EXPECT_FALSE(std::filesystem::exists(SemaphoreName()));
}

TEST_F(SemaphoreTest, AFileNobodyHoldsIsResetAtLogin) {
  test::WriteFileBytes(SemaphoreName(), {5, 3, 9, 0});  // left by programs that ended abnormally
  User user(table_name);
  user.Do(SemaphoreOp::kLogin);
  // The old 5 users, 3 readers and 9 writes are all dropped, and the count starts again with this
  // user alone.
  EXPECT_EQ(Record(), (test::Bytes{1, 0, 0, 0}));
  user.Do(SemaphoreOp::kLogout);
}

TEST_F(SemaphoreTest, NestedReadProtectionRegistersOnce) {
  User user(table_name);
  user.Do(SemaphoreOp::kLogin);
  user.semaphore.SetReadSemaphoreProc(true, user.Table());
  user.semaphore.SetReadSemaphoreProc(true, user.Table());
  EXPECT_EQ(Record(), (test::Bytes{1, 1, 0, 0}));
  user.semaphore.SetReadSemaphoreProc(false, user.Table());
  // One release of two: the outer protection still holds, so the registration stays.
  EXPECT_EQ(Record(), (test::Bytes{1, 1, 0, 0}));
  user.semaphore.SetReadSemaphoreProc(false, user.Table());
  EXPECT_EQ(Record(), (test::Bytes{1, 0, 0, 0}));
  {
    // With the guard in place the surplus release leaves its code and message in error_state,
    // where they are read after the block.
    CheckErrorsOff quiet;
    user.semaphore.SetReadSemaphoreProc(false, user.Table());
  }
  EXPECT_EQ(error_state.ErrorCode, 254);
  EXPECT_EQ(error_state.ErrorMessage, "Non-symmetrical Lock-Unlock [SetReadSemaphoreProc]");
  // The stray release does not swallow the next protection.
  user.semaphore.SetReadSemaphoreProc(true, user.Table());
  EXPECT_EQ(Record(), (test::Bytes{1, 1, 0, 0}));
  user.semaphore.SetReadSemaphoreProc(false, user.Table());
  // A read inside this program's own write changes nothing.
  user.semaphore.SetLockSemaphoreProc(true, user.Table());
  user.semaphore.SetReadSemaphoreProc(true, user.Table());
  // The 1 is the writer's mark, not a registered reader; the nested read left the record as it
  // was.
  EXPECT_EQ(Record(), (test::Bytes{1, 1, 0, 0}));
  user.semaphore.SetReadSemaphoreProc(false, user.Table());
  user.semaphore.SetLockSemaphoreProc(false, user.Table());
  // Ending the write removes the mark and raises the count of writes to 1.
  EXPECT_EQ(Record(), (test::Bytes{1, 0, 1, 0}));
  user.Do(SemaphoreOp::kLogout);
}

TEST_F(SemaphoreTest, AWriterWaitsForTheReaderAndTheOthersSeeTheChange) {
  User writer(table_name);
  writer.Do(SemaphoreOp::kLogin);
  Peer reader([&](Peer& self) {
    User user(table_name);
    user.Do(SemaphoreOp::kLogin);
    user.semaphore.SetReadSemaphoreProc(true, user.Table());
    self.Signal();
    // The writer starts its clock after the signal, so it should see nearly all of these 400 ms.
    // It expects at least 300, which leaves room for a slow start of either process.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    user.semaphore.SetReadSemaphoreProc(false, user.Table());
    EXPECT_FALSE(user.semaphore.ChangedByOthers());
    self.Await();  // the writer is done
    // Protection is taken again so that the count the writer raised is noticed; the change is then
    // reported until MarkSeen accepts it.
    user.semaphore.SetReadSemaphoreProc(true, user.Table());
    EXPECT_TRUE(user.semaphore.ChangedByOthers());
    user.semaphore.MarkSeen();
    user.semaphore.SetReadSemaphoreProc(false, user.Table());
    EXPECT_FALSE(user.semaphore.ChangedByOthers());
    user.Do(SemaphoreOp::kLogout);
  });
  reader.Await();
  // This 1 is the reader's registration. The same value after the wait is the writer's own mark,
  // since the reader has left by then.
  EXPECT_EQ(Record()[1], 1);
  const auto start = Clock::now();
  writer.semaphore.SetLockSemaphoreProc(true, writer.Table());
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(Record()[1], 1);  // the writer's mark
  writer.semaphore.SetLockSemaphoreProc(false, writer.Table());
  EXPECT_EQ(Record(), (test::Bytes{2, 0, 1, 0}));
  // A program's own write does not count as a change by others.
  EXPECT_FALSE(writer.semaphore.ChangedByOthers());
  reader.Signal();
  EXPECT_EQ(reader.Wait(), 0);
  EXPECT_EQ(error_state.ErrorCode, 0);
  writer.Do(SemaphoreOp::kLogout);
}

TEST_F(SemaphoreTest, AUserKilledWhileRegisteredHoldsNeitherTheWriterNorTheFile) {
  // Far longer than the 5 seconds allowed below, so a writer that gets in did so because it
  // noticed the dead reader, not because time ran out.
  semaphore_settings.SemaphoreTimeout = 30;
  User writer(table_name);
  writer.Do(SemaphoreOp::kLogin);
  for (const bool killed : {true, false}) {
    SCOPED_TRACE(killed ? "killed" : "ended without logging out");
    Peer vanished([&](Peer& self) {
      User user(table_name);
      user.Do(SemaphoreOp::kLogin);
      user.semaphore.SetReadSemaphoreProc(true, user.Table());
      self.Signal();
      // Ends the process with its read registered and its login counted, the same state that the
      // kill leaves behind.
      if (!killed) _exit(0);
      self.Await();  // killed here
    });
    vanished.Await();
    if (killed) kill(vanished.pid(), SIGKILL);
    vanished.Wait();
    // The dead reader's registration is still in the file, so the writer has something to clear.
    EXPECT_EQ(Record()[1], 1);
    const auto start = Clock::now();
    writer.semaphore.SetLockSemaphoreProc(true, writer.Table());
    EXPECT_EQ(error_state.ErrorCode, 0);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(Record()[1], 1);  // the writer's mark
    writer.semaphore.SetLockSemaphoreProc(false, writer.Table());
    // Had the stale registration survived, this would be 1 after the writer removed its mark.
    EXPECT_EQ(Record()[1], 0);
  }
  // The users the dead programs left counted do not keep the file: the last live one removes it.
  EXPECT_EQ(Record()[0], 3);
  writer.Do(SemaphoreOp::kLogout);
  EXPECT_FALSE(std::filesystem::exists(SemaphoreName()));
}

TEST_F(SemaphoreTest, AReaderThatStaysRegisteredTimesTheWriterOut) {
  // Short, because here the reader is alive and the writer really has to wait until the time is
  // up.
  semaphore_settings.SemaphoreTimeout = 1;
  User writer(table_name);
  writer.Do(SemaphoreOp::kLogin);
  Peer reading([&](Peer& self) {
    User user(table_name);
    user.Do(SemaphoreOp::kLogin);
    user.semaphore.SetReadSemaphoreProc(true, user.Table());
    self.Signal();
    self.Await();
    user.semaphore.SetReadSemaphoreProc(false, user.Table());
    user.Do(SemaphoreOp::kLogout);
  });
  reading.Await();
  EXPECT_EQ(Record(), (test::Bytes{2, 1, 0, 0}));
  // Makes the timeout arrive as an exception, so that its full text can be compared.
  SetRaiseErrors(true);
  const auto start = Clock::now();
  try {
    writer.semaphore.SetLockSemaphoreProc(true, writer.Table());
    ADD_FAILURE() << "no timeout";
  } catch (const ESorvelError& error) {
    const std::string name = SemaphoreName();
    // The text names the semaphore file twice, as the file that could not be read and as the one
    // to delete, and uses the singular for a timeout of 1.
    const std::string expected = "1 second timeout, cannot read: " + name +
                                 "\r\nPossible cause: Other user's program has terminated abnormally."
                                 "\r\nCure: Log all users of this application off the network,\r\nthen delete " +
                                 name;
    EXPECT_EQ(error_state.ErrorCode, 1202);
    EXPECT_EQ(std::string(error.what()), ErrorText(1202) + "\r\n" + expected);
  }
  // The lower bound shows that the writer used its whole timeout, the upper one that it gave up
  // soon after.
  EXPECT_GE(Clock::now() - start, std::chrono::seconds(1));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(4));
  test::ResetErrorState();
  // The lock is not left held: the reader can still leave and another register.
  reading.Signal();
  EXPECT_EQ(reading.Wait(), 0);
  // This child needs no cue: it logs in, reads and leaves, and would report an error if the
  // writer's failed attempt still blocked it.
  Peer reader([&](Peer&) {
    User user(table_name);
    user.Do(SemaphoreOp::kLogin);
    user.semaphore.SetReadSemaphoreProc(true, user.Table());
    user.semaphore.SetReadSemaphoreProc(false, user.Table());
    EXPECT_EQ(error_state.ErrorCode, 0);
    user.Do(SemaphoreOp::kLogout);
  });
  EXPECT_EQ(reader.Wait(), 0);
  writer.semaphore.SetLockSemaphoreProc(false, writer.Table());
  writer.Do(SemaphoreOp::kLogout);
}

TEST_F(SemaphoreTest, ABriefReadWritesNothingAndKeepsAWriterOutForItsSpanOnly) {
  User reader(table_name);
  reader.Do(SemaphoreOp::kLogin);
  Peer writer([&](Peer& self) {
    User user(table_name);
    user.Do(SemaphoreOp::kLogin);
    self.Signal();
    self.Await();  // the reader is reading
    const auto start = Clock::now();
    user.semaphore.SetLockSemaphoreProc(true, user.Table());
    // The reader keeps its lock for 400 ms after the signal, so the wait here must be at least 300
    // with some allowance for timing.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));
    user.semaphore.SetLockSemaphoreProc(false, user.Table());
    EXPECT_EQ(error_state.ErrorCode, 0);
    user.Do(SemaphoreOp::kLogout);
  });
  writer.Await();
  // A brief read does not register in the file, so the record below still shows 0 in its second
  // byte.
  reader.semaphore.SetReadSemaphoreProc(true, reader.Table(), ReadSpan::kBrief);
  reader.semaphore.SetReadSemaphoreProc(true, reader.Table());  // nested: adds nothing
  // A node read from the file: the read holds the lock from here to its end.
  EXPECT_TRUE(reader.semaphore.ProtectReads());
  EXPECT_EQ(Record(), (test::Bytes{2, 0, 0, 0}));
  // The reader's own write inside its read, after which it still holds the read.
  reader.semaphore.SetLockSemaphoreProc(true, reader.Table());
  reader.semaphore.SetLockSemaphoreProc(false, reader.Table());
  // The write inside the read is counted, yet the read goes on holding the lock, as the waiting
  // writer shows next.
  EXPECT_EQ(Record(), (test::Bytes{2, 0, 1, 0}));
  writer.Signal();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(Record(), (test::Bytes{2, 0, 1, 0}));  // the writer has not begun
  // Two protections were taken, so the writer can enter only after the second release.
  reader.semaphore.SetReadSemaphoreProc(false, reader.Table());
  reader.semaphore.SetReadSemaphoreProc(false, reader.Table());
  EXPECT_EQ(writer.Wait(), 0);
  // The child has logged out, leaving one user, and its write is the second after the reader's
  // own.
  EXPECT_EQ(Record(), (test::Bytes{1, 0, 2, 0}));
  reader.semaphore.SetReadSemaphoreProc(true, reader.Table(), ReadSpan::kBrief);
  EXPECT_TRUE(reader.semaphore.ChangedByOthers());
  reader.semaphore.SetReadSemaphoreProc(false, reader.Table());
  EXPECT_EQ(error_state.ErrorCode, 0);
  reader.Do(SemaphoreOp::kLogout);
}

TEST_F(SemaphoreTest, AWaitingWriterGoesBeforeTheBriefReadsThatComeAfterIt) {
  User late(table_name);
  late.Do(SemaphoreOp::kLogin);
  // Holds its lock for 200 ms, so that the late read has something to wait for.
  Peer writer(OneChange(std::chrono::milliseconds(200)));
  writer.Await();  // logged in before the early read, which a login would wait for
  Peer early([&](Peer& self) {
    User user(table_name);
    user.Do(SemaphoreOp::kLogin);
    user.semaphore.SetReadSemaphoreProc(true, user.Table(), ReadSpan::kBrief);
    EXPECT_TRUE(user.semaphore.ProtectReads());
    self.Signal();
    self.Await();
    // Keeps the early read going after the late one has begun. Without this overlap the test could
    // not tell waiting for the writer from waiting for the early read.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    user.semaphore.SetReadSemaphoreProc(false, user.Table());
    user.Do(SemaphoreOp::kLogout);
  });
  early.Await();
  writer.Signal();
  // Gives the writer time to reach its wait behind the early read before its mark is looked for.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  File probe;
  ASSERT_EQ(probe.Open(SemaphoreName(), kAccessReadWrite | kShareDenyNone), 0);
  EXPECT_TRUE(probe.LockedByOthers(kWriterWaitingByte, 1));  // the writer's mark while it waits
  early.Signal();
  // Beside the early read this one could read from the file at once; it waits for the writer
  // instead, and then has its change to catch up with.
  late.semaphore.SetReadSemaphoreProc(true, late.Table(), ReadSpan::kBrief);
  // False means the read does not hold the lock and what it has read so far no longer counts; the
  // lost snapshot and the reported change say why.
  EXPECT_FALSE(late.semaphore.ProtectReads());
  EXPECT_TRUE(late.semaphore.TakeSnapshotLost());
  EXPECT_TRUE(late.semaphore.ChangedByOthers());
  late.semaphore.SetReadSemaphoreProc(false, late.Table());
  EXPECT_EQ(early.Wait(), 0);
  EXPECT_EQ(writer.Wait(), 0);
  // The mark must disappear with the writer, or later brief reads would go on making way for
  // nobody.
  EXPECT_FALSE(probe.LockedByOthers(kWriterWaitingByte, 1));
  EXPECT_EQ(error_state.ErrorCode, 0);
  late.Do(SemaphoreOp::kLogout);
}

TEST_F(SemaphoreTest, ABriefReadThatLastsLetsAWaitingWriterInBetweenTwoSteps) {
  User reader(table_name);
  reader.Do(SemaphoreOp::kLogin);
  Peer writer(OneChange());
  writer.Await();
  reader.semaphore.SetReadSemaphoreProc(true, reader.Table(), ReadSpan::kBrief);
  EXPECT_TRUE(reader.semaphore.ProtectReads());
  writer.Signal();
  // Called right after the lock was taken. The record checked 50 ms later still shows no write, so
  // this call did not let the writer in.
  reader.semaphore.YieldToWriters();  // too early: the read goes on
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(Record(), (test::Bytes{2, 0, 0, 0}));  // the writer waits
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // By now the read has lasted about 150 ms, long enough for the same call to give up the lock to
  // the waiting writer.
  reader.semaphore.YieldToWriters();
  // The writer goes in between, before the read takes the lock again.
  EXPECT_FALSE(reader.semaphore.ProtectReads());
  EXPECT_TRUE(reader.semaphore.ChangedByOthers());
  reader.semaphore.SetReadSemaphoreProc(false, reader.Table());
  EXPECT_EQ(writer.Wait(), 0);
  EXPECT_EQ(error_state.ErrorCode, 0);
  reader.Do(SemaphoreOp::kLogout);
}

TEST_F(SemaphoreTest, ABriefReadOfKeptNodesKeepsNoWriterOutAndLearnsOfItsChange) {
  User reader(table_name);
  reader.Do(SemaphoreOp::kLogin);
  Peer writer(OneChange());
  writer.Await();
  reader.semaphore.SetReadSemaphoreProc(true, reader.Table(), ReadSpan::kBrief);
  // No node has been read from the file yet, so this read holds no lock and the writer can finish
  // while it is open.
  EXPECT_FALSE(reader.semaphore.ChangedByOthers());
  writer.Signal();
  EXPECT_EQ(writer.Wait(), 0);  // the whole change within the read
  EXPECT_EQ(Record(), (test::Bytes{1, 0, 1, 0}));
  // The read's first node from the file shows the change: the read starts again, caught up.
  EXPECT_FALSE(reader.semaphore.ProtectReads());
  // Asking again does not help: the read stays refused until MarkSeen accepts the change.
  EXPECT_FALSE(reader.semaphore.ProtectReads());
  // The loss is reported once and then cleared, so the caller must act on it the first time.
  EXPECT_TRUE(reader.semaphore.TakeSnapshotLost());
  EXPECT_FALSE(reader.semaphore.TakeSnapshotLost());
  EXPECT_TRUE(reader.semaphore.ChangedByOthers());
  reader.semaphore.MarkSeen();
  // With the change marked as seen, the same read gets its lock without being released and begun
  // again.
  EXPECT_TRUE(reader.semaphore.ProtectReads());
  reader.semaphore.SetReadSemaphoreProc(false, reader.Table());
  EXPECT_EQ(error_state.ErrorCode, 0);
  reader.Do(SemaphoreOp::kLogout);
}

TEST_F(SemaphoreTest, AReaderKilledInABriefReadLeavesTheWriterFree) {
  // The elapsed time below must stay under this one second, so the writer cannot have waited for
  // its timeout.
  semaphore_settings.SemaphoreTimeout = 1;
  User writer(table_name);
  writer.Do(SemaphoreOp::kLogin);
  Peer killed([&](Peer& self) {
    User user(table_name);
    user.Do(SemaphoreOp::kLogin);
    user.semaphore.SetReadSemaphoreProc(true, user.Table(), ReadSpan::kBrief);
    EXPECT_TRUE(user.semaphore.ProtectReads());  // holding the lock
    self.Signal();
    self.Await();  // killed here
  });
  killed.Await();
  // The lock goes with the process that held it, and a brief read leaves no registration to clear.
  // Killing a registered reader, as tested above, does leave one.
  kill(killed.pid(), SIGKILL);
  killed.Wait();
  const auto start = Clock::now();
  writer.semaphore.SetLockSemaphoreProc(true, writer.Table());
  EXPECT_EQ(error_state.ErrorCode, 0);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
  writer.semaphore.SetLockSemaphoreProc(false, writer.Table());
  // The count stays at 2 because the killed user never logged out.
  EXPECT_EQ(Record(), (test::Bytes{2, 0, 1, 0}));
  writer.Do(SemaphoreOp::kLogout);
}

TEST_F(SemaphoreTest, UnbalancedWriteReleaseIsReported) {
  User user(table_name);
  user.Do(SemaphoreOp::kLogin);
  SetRaiseErrors(true);
  try {
    // Releases a write lock that was not taken. The error carries the file name and the operation,
    // so an unbalanced pair can be traced to its file.
    user.semaphore.Handle(SemaphoreOp::kUnlockSemaphore, user.Table());
    ADD_FAILURE() << "not reported";
  } catch (const ESorvelError& error) {
    EXPECT_EQ(error_state.ErrorCode, 254);
    EXPECT_EQ(std::string(error.what()), ErrorText(254) + "\r\nUnbalanced Lock/Unlock for semaphore file: " +
                                             SemaphoreName() + " UNLOCKSEMAPHORE");
  }
  // Raising is switched off again before the logout, outside the try block.
  SetRaiseErrors(false);
  user.Do(SemaphoreOp::kLogout);
}

}  // namespace
}  // namespace sorvel
