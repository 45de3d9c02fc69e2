// edit_commands: append, replace, delete, recall and lock. Tables are opened shared, as other
// programs may have them open; every change is made under its lock, waited for up to --wait
// seconds: a lock another program still holds then ends the command with "Lock failed".
#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

#include "engine/dbf4.h"
#include "engine/foxpro_header.h"
#include "index/svndx.h"
#include "tools/sorvel/commands.h"
#include "tools/sorvel/edit_session.h"
#include "tools/sorvel/table_access.h"
#include "tools/sorvel/field_values.h"

namespace sorvel::tool {

void OpenForEditing(const std::string& table) {
  OpenTable(table, TableUse::kShared);
  // Every write keeps the production index current; one that cannot be opened stops the write.
  // Records are reached by number, so natural order: a tag with a FOR condition would hide some.
  if (HasProductionIndex(CurrentWorkarea()->dbf) && OpenProductionIndex(true)) Set_Order_To(0);
}

int LockFailed(const std::string& what) {
  std::cerr << "Lock failed [" << what << "]\n";
  return kExitLockFailed;
}

int Refused(const std::string& problem) {
  std::cerr << "sorvel: " << problem << "\n";
  return kExitUsage;
}

namespace {

bool GoToRecord(const std::string& table, int64_t record_number, int& status) {
  const uint32_t count = RecCount();
  if (record_number < 1 || record_number > count) {
    std::cerr << "sorvel: no record " << record_number << " in " << table << " (it has " << count
              << " records)\n";
    status = kExitNotFound;
    return false;
  }
  GO(static_cast<int32_t>(record_number));
  return true;
}

bool ParseAssignments(const std::vector<std::string>& assignments,
                      std::vector<FieldValue>& values, std::string& problem) {
  for (const std::string& assignment : assignments) {
    FieldValue value;
    if (!ParseAssignment(assignment, value, problem)) return false;
    values.push_back(value);
  }
  return true;
}

// Locks record n, then reads it again: what another program wrote before the lock counts.
bool LockRecord(int64_t record_number) {
  if (!WaitFor(RLock)) return false;
  GO(static_cast<int32_t>(record_number));
  return true;
}

std::string RecordName(const std::string& table, int64_t record_number) {
  return "record " + std::to_string(record_number) + " of " + table;
}

}  // namespace

int AppendCommand(const std::string& table, const std::vector<std::string>& assignments) {
  OpenForEditing(table);
  std::vector<FieldValue> values;
  std::string problem;
  if (!ParseAssignments(assignments, values, problem)) return Refused(problem);
  ClearRecord();
  // Checked before the lock, written (memo texts first) once it is had.
  if (!CheckValues(values, problem)) return Refused(problem);
  if (!WaitFor(ALock)) return LockFailed("append to " + table);
  if (!PutValues(values, problem)) return Refused(problem);
  APPEND();
  std::cout << RecNo() << "\n";
  Unlock();
  CloseArea();
  return kExitOk;
}

int ReplaceCommand(const std::string& table, int64_t record_number,
                   const std::vector<std::string>& assignments) {
  OpenForEditing(table);
  std::vector<FieldValue> values;
  std::string problem;
  if (!ParseAssignments(assignments, values, problem)) return Refused(problem);
  int status = kExitOk;
  if (!GoToRecord(table, record_number, status)) return status;
  // The values are checked before the lock is asked for, then put into the record as it is
  // once locked.
  if (!CheckValues(values, problem)) return Refused(problem);
  if (!LockRecord(record_number)) return LockFailed(RecordName(table, record_number));
  if (!PutValues(values, problem)) return Refused(problem);
  REPLACE();
  Unlock();
  CloseArea();
  return kExitOk;
}

int DeleteCommand(const std::string& table, int64_t record_number, bool deleted) {
  OpenForEditing(table);
  int status = kExitOk;
  if (!GoToRecord(table, record_number, status)) return status;
  if (!LockRecord(record_number)) return LockFailed(RecordName(table, record_number));
  if (deleted) {
    DeleteRec();
  } else {
    RecallRec();
  }
  Unlock();
  CloseArea();
  return kExitOk;
}

int LockCommand(const std::string& table, int64_t record_number, bool append, double seconds) {
  OpenForEditing(table);
  std::string what = "append to " + table;
  if (append) {
    if (!WaitFor(ALock)) return LockFailed(what);
  } else {
    int status = kExitOk;
    if (!GoToRecord(table, record_number, status)) return status;
    what = RecordName(table, record_number);
    if (!WaitFor(RLock)) return LockFailed(what);
  }
  std::cout << "locked" << std::endl;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  Unlock();
  CloseArea();
  return kExitOk;
}

}  // namespace sorvel::tool
