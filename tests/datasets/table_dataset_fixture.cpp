/*
 * Gives the dataset tests a table dataset that writes under engine locks and logs its events, and
 * a fixture that builds its table and reads the stored bytes back. The dataset calls the
 * overridden write steps, which lock, change the file and unlock, while the handlers set in the
 * constructor fill the event list. Engine settings and error state are global, so the fixture
 * resets them before and after a test.
 */
#include "table_dataset_fixture.h"

#include <cstdio>

#include "dates/TimeDate.h"

namespace sorvel::test {
namespace {

// The handler keeps a reference to the dataset's own event list and the bare name pointer, so the
// names must outlive the dataset; string literals do.
void Record(std::vector<std::string>& events, TDataSetNotifyEvent& event, const char* name) {
  event = [&events, name](TDataSet&) { events.push_back(name); };
}

}  // namespace

MovieDataSet::MovieDataSet(bool designing) : TSvCDataSet(designing) {
  Name = "SvDbf1";
  Record(events, BeforeScroll, "BeforeScroll");
  Record(events, AfterScroll, "AfterScroll");
  Record(events, BeforePost, "BeforePost");
  Record(events, AfterPost, "AfterPost");
  Record(events, BeforeDelete, "BeforeDelete");
  Record(events, AfterDelete, "AfterDelete");
  Record(events, BeforeRestore, "BeforeRestore");
  Record(events, AfterRestore, "AfterRestore");
  Record(events, BeforeInsert, "BeforeInsert");
  Record(events, AfterInsert, "AfterInsert");
}

// USE gives no result here; success is read from the global error code, so an error left over from
// earlier would look like a failed open.
bool MovieDataSet::OpenTable(const std::string& name) {
  USE(name);
  return error_state.ErrorCode == 0;
}

// A refused lock ends the step with nothing written.
void MovieDataSet::AppendWithLock() {
  if (!ALock()) return;
  APPEND();
  Unlock();
}

void MovieDataSet::ReplaceWithLock() {
  if (!RLock()) return;
  REPLACE();
  Unlock();
  LeaveHiddenRecord();
}

// Leaving the record comes after the unlock and matters when deleted records are hidden, since the
// current one has just become such a record. A restore needs no such step.
void MovieDataSet::DeleteWithLock() {
  if (!RLock()) return;
  DeleteRec();
  Unlock();
  LeaveHiddenRecord();
}

void MovieDataSet::RestoreWithLock() {
  if (!RLock()) return;
  RecallRec();
  Unlock();
}

// The widths add up to 116 bytes without the deletion flag. They are minimum widths, so a longer
// title would push the later fields out of place.
std::string MovieRecord(const char* title, int year, char color, int runtime, const char* stars,
                        const char* director, int plot, const char* premiere) {
  char record[160];
  std::snprintf(record, sizeof record, "%-20s%4d%c%3d%-50s%-20s%10d%-8s", title, year, color,
                runtime, stars, director, plot, premiere);
  return record;
}

void TableDataSetTest::SetUp() {
  EnsureStarted();
  StartDatasets();
  ResetErrorState();
  // Checking is off by default so that tests can read failures from error_state;
  // ReportEngineFailures turns it on.
  error_state.CheckErrors = false;
  dbf4_settings = Dbf4Settings{};
  date_settings = DateSettings{};
  dataset_settings.ShowMessage = [this](const std::string& text) { messages.push_back(text); };
}

void TableDataSetTest::TearDown() {
  CloseAllAreas();
  // The handler captures this fixture and must not outlive it.
  dataset_settings.ShowMessage = nullptr;
  ResetErrorState();
  dbf4_settings = Dbf4Settings{};
  date_settings = DateSettings{};
}

std::string TableDataSetTest::MovieTable(const std::string& flags) {
  std::vector<FieldSpec> fields = {{"TITLE", 'C', 20},   {"YEAR", 'N', 4},
                                   {"COLOR", 'L', 1},    {"RUNTIME", 'N', 3},
                                   {"STARS", 'C', 50},   {"DIRECTOR", 'C', 20},
                                   {"PLOT", 'M', 10},    {"PREMIERE", 'D', 8}};
  Bytes bytes = StandardTable(
      0x03, fields,
      {MovieRecord("Star Wars", 1977, 'T', 121, "Mark Hamill", "George Lucas", 7, "19770525"),
       MovieRecord("Alien", 1979, 'T', 117, "Sigourney Weaver", "Ridley Scott", 0, "19790525"),
       MovieRecord("Blade Runner", 1982, 'F', 117, "Harrison Ford", "Ridley Scott", 0, "")});
  const size_t header = Get16(bytes, 8), length = Get16(bytes, 10);
  // Flag i overwrites the first byte of record i, so " * " deletes the second one. Pass at most
  // three characters.
  for (size_t i = 0; i < flags.size(); ++i) bytes[header + i * length] = static_cast<uint8_t>(flags[i]);
  WriteFileBytes(dir.file("movie.dbf"), bytes);
  return dir.file("movie.dbf");
}

std::string TableDataSetTest::StoredRecord(const std::string& table, uint32_t n) {
  const Bytes bytes = ReadFileBytes(table);
  const size_t header = Get16(bytes, 8), length = Get16(bytes, 10);
  // Records count from 1 and lie back to back after the header.
  const size_t at = header + (n - 1) * length;
  if (at + length > bytes.size()) return "<none>";
  return std::string(bytes.begin() + at, bytes.begin() + at + length);
}

std::vector<std::string> TableDataSetTest::Titles(TDataSet& dataset) {
  std::vector<std::string> titles;
  for (dataset.First(); !dataset.Eof(); dataset.Next()) {
    titles.push_back(dataset.FieldByName("TITLE").AsString());
  }
  return titles;
}

}  // namespace sorvel::test
