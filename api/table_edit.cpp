// table_edit: changing records of a Table under their locks, the lock guards, and memo reads.
// Values are turned into stored text before any lock is asked for, so a value that does not fit
// never reaches the file; a lock another program holds is tried again until the lock timeout.
#include <algorithm>
#include <cstring>
#include <thread>

#include "api/internal/engine_call.h"
#include "api/internal/field_codec.h"
#include "api/internal/table_state.h"
#include "engine/SvUtils.h"
#include "engine/dbf4.h"
#include "engine/svcommon.h"
#include "engine/typed_record.h"
#include "memo/Memo.h"

namespace sorvel {
namespace {

constexpr std::chrono::milliseconds kLockRetryPause{10};

// A value ready to go into the record: its stored text, or a memo's data yet to be written.
struct Prepared {
  int field = 0;  // from 1
  std::string stored;
  bool memo = false;
  bool memo_is_text = false;
};

std::vector<Prepared> Prepare(const Schema& schema, const Assignments& values) {
  std::vector<Prepared> prepared;
  for (const auto& [field, value] : values) {
    Prepared item;
    item.field = schema.number_of(field);
    const FieldDescriptor& descriptor = schema.descriptors[item.field - 1];
    item.memo = descriptor.type == 'M';
    item.stored = item.memo ? api::MemoData(descriptor, value, item.memo_is_text)
                            : api::StoredText(descriptor, value);
    prepared.push_back(std::move(item));
  }
  return prepared;
}

void CheckWritable(const Table::State& state, const std::vector<Prepared>& values) {
  if (state.options.read_only) {
    api::Fail(code::kAccessDenied, state.path + " is open read-only [sorvel::Table]");
  }
  const bool has_memo = std::any_of(values.begin(), values.end(), [](const Prepared& p) { return p.memo; });
  if (has_memo && !SelectedMemoFile()) {
    api::Fail(code::kNoMemoFile, state.path + " has no memo file to write to [sorvel::Table]");
  }
}

// Puts the values into the record buffer of the selected workarea (memos are appended to the memo
// file first) and fills the typed record from it, which the engine writes.
void PutValues(const std::vector<Prepared>& values) {
  Workarea& area = *CurrentWorkarea();
  std::vector<uint8_t> record = area.dbf.record;
  for (const Prepared& value : values) {
    const FieldDescriptor& field = area.dbf.fields[value.field - 1];
    std::string stored = value.stored;
    if (value.memo) {
      const int32_t block =
          value.stored.empty() ? 0 : WriteMemo(value.stored, value.memo_is_text && area.dbf.oem_codepage);
      // No memo is block 0, written as the typed record writes it.
      stored = IntToText(block, field.length);
      stored = stored.substr(stored.size() - field.length);
    }
    std::copy(stored.begin(), stored.end(), record.begin() + field.offset);
  }
  // The record reaches the file through the typed record: every value must come back unchanged.
  std::vector<uint8_t> typed(area.layout.size), written = record;
  RecordToTyped(area.layout, record.data(), typed.data(), nullptr);
  TypedToRecord(area.layout, typed.data(), written.data());
  for (const Prepared& value : values) {
    const FieldDescriptor& field = area.dbf.fields[value.field - 1];
    if (!std::equal(record.begin() + field.offset, record.begin() + field.offset + field.length,
                    written.begin() + field.offset)) {
      api::Fail(code::kInvalidParameter,
                "The value for " + api::Describe(field) + " cannot be stored as given [sorvel::Table]");
    }
  }
  area.dbf.record = std::move(record);
  sorvel::RecordToTyped();
}

// Tries `take` until it succeeds or the table's lock timeout has passed; the engine is free
// between tries, so other threads go on.
template <class Take>
void WaitForLock(const Table::State& state, const std::string& what, Take take) {
  const auto deadline = std::chrono::steady_clock::now() + state.options.lock_timeout;
  for (;;) {
    if (api::Call(state.open_area(), take)) return;
    if (std::chrono::steady_clock::now() >= deadline) {
      api::Fail(code::kLockViolation, "Lock failed [" + what + "] [sorvel::Table]");
    }
    std::this_thread::sleep_for(kLockRetryPause);
  }
}

std::string RecordName(const Table::State& state, uint32_t recno) {
  return "record " + std::to_string(recno) + " of " + state.path;
}

}  // namespace

LockGuard Table::lock(uint32_t recno) {
  WaitForLock(*state_, RecordName(*state_, recno), [&] {
    api::GoToRecord(recno, state_->path);
    if (CurrentWorkarea()->lock_state == LockState::kAppendLock) {
      api::Fail(code::kInvalidOperation, "The append lock is held; release it before locking a record [sorvel::Table]");
    }
    // Read again once locked: what another program wrote before counts.
    if (!RLock()) return false;
    GO(static_cast<int32_t>(recno));
    return true;
  });
  return LockGuard(this, recno);
}

LockGuard Table::lock_append() {
  WaitForLock(*state_, "append to " + state_->path, [&] {
    if (CurrentWorkarea()->lock_state == LockState::kRecordLocks) {
      api::Fail(code::kInvalidOperation, "Record locks are held; release them before appending [sorvel::Table]");
    }
    return ALock();
  });
  return LockGuard(this, 0);
}

LockGuard::LockGuard(LockGuard&& other) noexcept : table_(other.table_), recno_(other.recno_) {
  other.table_ = nullptr;
}

LockGuard& LockGuard::operator=(LockGuard&& other) noexcept {
  if (this != &other) {
    release();
    table_ = std::exchange(other.table_, nullptr);
    recno_ = other.recno_;
  }
  return *this;
}

LockGuard::~LockGuard() { release(); }

void LockGuard::release() {
  if (!table_) return;
  Table* table = std::exchange(table_, nullptr);
  try {
    api::Call(api::Access::state(*table).open_area(), [&] {
      CheckErrorsOff quiet;
      if (recno_ == 0) {
        Unlock();
      } else if (IsLocked(recno_)) {
        UnlockRec(static_cast<int32_t>(recno_));
      }
      error_state.ErrorCode = 0;
    });
  } catch (const Error&) {
    // Closing the table releases what could not be released here.
  }
}

uint32_t Table::append(const Assignments& values) {
  const std::vector<Prepared> prepared = Prepare(*state_->schema, values);
  api::Call(state_->open_area(), [&] { CheckWritable(*state_, prepared); });
  // The caller's append lock is kept; one taken here is released again.
  const bool held = api::Call(state_->open_area(), [] { return CurrentWorkarea()->lock_state == LockState::kAppendLock; });
  std::optional<LockGuard> guard;
  if (!held) guard.emplace(lock_append());
  return api::Call(state_->open_area(), [&] {
    ClearRecord();
    PutValues(prepared);
    APPEND();
    api::ThrowIfRecorded();
    return RecNo();
  });
}

void Table::update(uint32_t recno, const Assignments& values) {
  const std::vector<Prepared> prepared = Prepare(*state_->schema, values);
  const bool held = api::Call(state_->open_area(), [&] {
    CheckWritable(*state_, prepared);
    api::GoToRecord(recno, state_->path);
    return IsLocked(recno);
  });
  std::optional<LockGuard> guard;
  if (!held) guard.emplace(lock(recno));
  api::Call(state_->open_area(), [&] {
    GO(static_cast<int32_t>(recno));
    PutValues(prepared);
    REPLACE();
  });
}

namespace {

void MarkDeleted(Table& table, const Table::State& state, uint32_t recno, bool deleted) {
  const bool held = api::Call(state.open_area(), [&] {
    CheckWritable(state, {});
    api::GoToRecord(recno, state.path);
    return IsLocked(recno);
  });
  std::optional<LockGuard> guard;
  if (!held) guard.emplace(table.lock(recno));
  api::Call(state.open_area(), [&] {
    GO(static_cast<int32_t>(recno));
    if (deleted) {
      DeleteRec();
    } else {
      RecallRec();
    }
  });
}

}  // namespace

void Table::remove(uint32_t recno) { MarkDeleted(*this, *state_, recno, true); }
void Table::recall(uint32_t recno) { MarkDeleted(*this, *state_, recno, false); }

namespace {

std::string ReadMemoOf(const Table::State& state, uint32_t recno, FieldRef field, bool as_text) {
  const int number = state.schema->number_of(field);
  if (state.schema->descriptors[number - 1].type != 'M') {
    api::Fail(code::kInvalidParameter, "Field " + state.schema->fields[number - 1].name +
                                           " is no memo field [sorvel::Table]");
  }
  return api::Call(state.open_area(), [&] {
    if (!SelectedMemoFile()) api::Fail(code::kNoMemoFile, state.path + " has no memo file [sorvel::Table]");
    api::GoToRecord(recno, state.path);
    int32_t block = 0;
    std::memcpy(&block, FieldAddress(number), sizeof block);
    if (block == 0) return std::string();
    std::optional<std::string> data = ReadMemo(block, as_text && CurrentWorkarea()->dbf.oem_codepage);
    api::ThrowIfRecorded();
    return data ? *data : std::string();
  });
}

}  // namespace

std::string Table::memo_text(uint32_t recno, FieldRef field) const {
  return api::FromAnsi(ReadMemoOf(*state_, recno, field, true));
}

Bytes Table::memo_bytes(uint32_t recno, FieldRef field) const {
  const std::string data = ReadMemoOf(*state_, recno, field, false);
  return Bytes(data.begin(), data.end());
}

}  // namespace sorvel
