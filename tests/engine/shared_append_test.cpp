// Several programs appending to one shared table: nothing lost, nothing overwritten.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "child_process.h"
#include "engine/dbf4.h"
#include "workarea_fixture.h"

namespace sorvel {
namespace {

using test::Bytes;
using test::FieldSpec;
using test::WorkareaTest;

// Each record says who wrote it and its place in that writer's sequence, twice: in numbers and
// in a text that must match them.
const std::vector<FieldSpec> kLog = {{"WRITER", 'N', 2}, {"SEQ", 'N', 7}, {"CHECK", 'C', 16}};
constexpr size_t kHeaderLength = 32 + 3 * 32 + 1;
constexpr size_t kRecordLength = 1 + 2 + 7 + 16;

std::string CheckText(int writer, int seq) {
  char text[24];
  std::snprintf(text, sizeof text, "w%02d-s%07d-ok", writer, seq);
  return text;
}

void SetLogRecord(int writer, int seq) {
  ClearRecord();
  std::memcpy(FieldAddress(1), &writer, sizeof writer);
  std::memcpy(FieldAddress(2), &seq, sizeof seq);
  const std::string check = CheckText(writer, seq);
  std::memcpy(FieldAddress(3) + 1, check.data(), check.size());
}

struct StoredLog {
  bool intact = false;
  int writer = 0;
  int seq = 0;
};

// Record n as the file holds it.
StoredLog ReadLog(const Bytes& bytes, uint32_t record_number) {
  const size_t at = kHeaderLength + (record_number - 1) * kRecordLength;
  StoredLog log;
  if (at + kRecordLength > bytes.size()) return log;
  const std::string record(bytes.begin() + at, bytes.begin() + at + kRecordLength);
  log.writer = std::atoi(record.substr(1, 2).c_str());
  log.seq = std::atoi(record.substr(3, 7).c_str());
  std::string check = CheckText(log.writer, log.seq);
  check.resize(16, ' ');
  log.intact = record[0] == ' ' && record.substr(10) == check;
  return log;
}

// Appends `count` records as `writer`, taking the append lock for each one.
int AppendAsWriter(const std::string& table, int writer, int count) {
  USE(table);
  if (error_state.ErrorCode != 0) return 10;
  for (int seq = 1; seq <= count; ++seq) {
    while (!ALock()) std::this_thread::sleep_for(std::chrono::microseconds(20));
    SetLogRecord(writer, seq);
    APPEND();
    if (error_state.ErrorCode != 0) return 11;
    Unlock();
  }
  CloseArea();
  return error_state.ErrorCode == 0 ? 0 : 12;
}

// What an independent dBase reader counts: records read, and those whose text matches their
// numbers. Empty when no such reader is installed.
std::string IndependentReading(const std::string& table) {
  const char* python = "/usr/bin/python3";
  if (access(python, X_OK) != 0 ||
      std::system("/usr/bin/python3 -c 'import dbfread' 2>/dev/null") != 0) {
    return "";
  }
  const std::string command =
      std::string(python) +
      " -c 'import sys, dbfread\n"
      "rows = list(dbfread.DBF(sys.argv[1], load=False))\n"
      "good = sum(1 for r in rows if r[\"CHECK\"] == \"w%02d-s%07d-ok\" % (r[\"WRITER\"], r[\"SEQ\"]))\n"
      "print(len(rows), good)' " +
      table;
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

class SharedAppendTest : public WorkareaTest {};

TEST_F(SharedAppendTest, EightProgramsAppendingAtOnceLoseNothing) {
  constexpr int kWriters = 8;
  constexpr int kEach = 10000;
  const std::string table = Table("log.dbf", kLog, {});
  std::vector<pid_t> writers;
  for (int writer = 1; writer <= kWriters; ++writer) {
    writers.push_back(test::StartChild([&] { return AppendAsWriter(table, writer, kEach); }));
  }
  for (pid_t pid : writers) EXPECT_EQ(test::WaitChild(pid), 0);

  const Bytes bytes = test::ReadFileBytes(table);
  constexpr uint32_t kTotal = kWriters * kEach;
  EXPECT_EQ(test::Get32(bytes, 4), kTotal);
  ASSERT_EQ(bytes.size(), kHeaderLength + kTotal * kRecordLength + 1);
  EXPECT_EQ(bytes.back(), 0x1A);
  std::vector<int> last_seq(kWriters + 1, 0);
  int broken = 0;
  for (uint32_t n = 1; n <= kTotal; ++n) {
    const StoredLog log = ReadLog(bytes, n);
    // Every writer's records are there, whole, in its own order, once each.
    if (!log.intact || log.writer < 1 || log.writer > kWriters ||
        log.seq != last_seq[log.writer] + 1) {
      if (++broken <= 5) ADD_FAILURE() << "record " << n << " is not the next of its writer";
      continue;
    }
    last_seq[log.writer] = log.seq;
  }
  EXPECT_EQ(broken, 0);
  for (int writer = 1; writer <= kWriters; ++writer) EXPECT_EQ(last_seq[writer], kEach);

  USE(table + " EXCLUSIVE");
  EXPECT_EQ(RecCount(), kTotal);
  CloseArea();
  const std::string reading = IndependentReading(table);
  if (reading.empty()) {
    GTEST_SKIP() << "no independent dBase reader (/usr/bin/python3 with dbfread)";
  }
  EXPECT_EQ(reading, "80000 80000\n");
}

TEST_F(SharedAppendTest, ClosingAfterAnotherProgramAppendedKeepsItsRecords) {
  // Two workareas of one program are two opens of the file, locking like two programs.
  const std::string table = Table("log.dbf", kLog, {});
  Select(1);
  USE(table + " ALIAS first");
  ASSERT_TRUE(ALock());
  SetLogRecord(1, 1);
  APPEND();
  Unlock();
  Select(2);
  USE(table + " ALIAS second");
  for (int seq = 1; seq <= 2; ++seq) {
    ASSERT_TRUE(ALock());
    SetLogRecord(2, seq);
    APPEND();
    Unlock();
  }
  // The first knows of one record; its close counts three and ends the file after the third.
  Select(1);
  CloseArea();
  Bytes bytes = test::ReadFileBytes(table);
  EXPECT_EQ(test::Get32(bytes, 4), 3u);
  EXPECT_EQ(bytes.size(), kHeaderLength + 3 * kRecordLength + 1);
  for (uint32_t n = 1; n <= 3; ++n) EXPECT_TRUE(ReadLog(bytes, n).intact) << n;

  // A close waits for another program's append lock before it writes the count; when that is not
  // released it writes the header from the file size and leaves the end of the file alone.
  Select(1);
  USE(table + " ALIAS first");
  ASSERT_TRUE(ALock());
  SetLogRecord(1, 2);
  APPEND();
  Select(2);
  ASSERT_TRUE(ALock() == false);
  Select(3);
  USE(table + " ALIAS third");
  ASSERT_TRUE(ALock() == false);
  GO(1);
  ASSERT_TRUE(RLock());
  Poke("*", 0, 1);
  Unlock();
  Select(2);
  CloseArea();
  Select(3);
  CloseArea();
  bytes = test::ReadFileBytes(table);
  EXPECT_EQ(test::Get32(bytes, 4), 4u);
  EXPECT_EQ(bytes.size(), kHeaderLength + 4 * kRecordLength);
  EXPECT_EQ(ReadLog(bytes, 4).seq, 2);
  EXPECT_TRUE(ReadLog(bytes, 4).intact);
  Select(1);
  CloseArea();
  bytes = test::ReadFileBytes(table);
  EXPECT_EQ(test::Get32(bytes, 4), 4u);
  EXPECT_EQ(bytes.size(), kHeaderLength + 4 * kRecordLength + 1);
  EXPECT_EQ(bytes[kHeaderLength], '*');
}

TEST_F(SharedAppendTest, AProgramKilledWhileAppendingLeavesEveryWholeRecord) {
  const std::string table = Table("log.dbf", kLog, {});
  int progress[2];
  ASSERT_EQ(pipe(progress), 0);
  const pid_t writer = test::StartChild([&] {
    close(progress[0]);
    USE(table);
    if (!ALock()) return 10;
    for (int seq = 1;; ++seq) {
      SetLogRecord(1, seq);
      APPEND();
      if (error_state.ErrorCode != 0) return 11;
      if (seq % 500 == 0 && write(progress[1], "+", 1) != 1) return 12;
    }
  });
  close(progress[1]);
  char mark;
  for (int reported = 0; reported < 6 && read(progress[0], &mark, 1) == 1;) ++reported;
  kill(writer, SIGKILL);
  EXPECT_EQ(test::WaitChild(writer), 128 + SIGKILL);
  close(progress[0]);

  const Bytes bytes = test::ReadFileBytes(table);
  EXPECT_EQ(test::Get32(bytes, 4), 0u);  // the writer never closed
  const uint32_t whole = static_cast<uint32_t>((bytes.size() - kHeaderLength) / kRecordLength);
  ASSERT_GE(whole, 3000u);
  // Half a record, as a write cut short would leave, is not counted.
  Bytes cut = bytes;
  cut.insert(cut.end(), kRecordLength / 2, 'x');
  test::WriteFileBytes(table, cut);

  dbf_open_settings.compute_record_count = true;
  USE(table + " EXCLUSIVE");
  dbf_open_settings = DbfOpenSettings{};
  ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
  EXPECT_EQ(RecCount(), whole);
  for (uint32_t n = 1; n <= whole; ++n) {
    const StoredLog log = ReadLog(bytes, n);
    ASSERT_TRUE(log.intact && log.seq == static_cast<int>(n)) << "record " << n;
  }
  GoBottom();
  EXPECT_EQ(RecNo(), whole);
  SetLogRecord(2, 1);
  APPEND();  // over the half record
  CloseArea();
  const Bytes after = test::ReadFileBytes(table);
  EXPECT_EQ(test::Get32(after, 4), whole + 1);
  EXPECT_EQ(after.size(), kHeaderLength + (whole + 1) * kRecordLength + 1);
  EXPECT_TRUE(ReadLog(after, whole + 1).intact);
  EXPECT_EQ(ReadLog(after, whole + 1).writer, 2);
}

}  // namespace
}  // namespace sorvel
