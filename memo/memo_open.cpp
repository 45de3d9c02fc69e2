// memo_open: the memo file of each workarea, from opening it with its table to closing it.
#include <sys/stat.h>

#include <cctype>
#include <new>

#include "engine/file_names.h"
#include "engine/svcommon.h"
#include "memo/Memo.h"
#include "memo/memo_state.h"

namespace sorvel {
namespace {

// Ties a MemoFile to the selected workarea for as long as its table is open. A replaceable source
// function in memo_state supplies the table and the slot; MemoOpen fills that slot, the lookups
// reach the memo through it, and MemoClose empties it. The slot is filled only after the file has
// opened and its header was read, so a failed open leaves it empty. Failures are reported through
// SetError.
constexpr uint8_t kSharedMemoMode = kAccessReadWrite | kShareDenyNone;

bool Exists(const std::string& name) {
  struct stat info {};
  return stat(name.c_str(), &info) == 0;
}

// The cast to unsigned char matters: tolower and toupper are undefined for negative char values.
std::string WithCase(std::string text, int (*convert)(int)) {
  for (char& c : text) c = static_cast<char>(convert(static_cast<unsigned char>(c)));
  return text;
}

// A name without extension gets the kind's. The extension's case follows the table file's; where
// no such file exists but one in the other case does, that one is the memo file.
std::string MemoFileName(const std::string& name, const std::string& table_name, uint8_t version_byte) {
  if (!SplitFileName(name).extension.empty()) return name;
  const std::string extension = MemoExtension(version_byte);
  const std::string preferred = ForceExtension(name, ExtensionInCaseOf(table_name, extension));
  if (Exists(preferred)) return preferred;
  for (int (*convert)(int) : {::tolower, ::toupper}) {
    const std::string other = ForceExtension(name, WithCase(extension, convert));
    if (Exists(other)) return other;
  }
  // With no file found, the preferred name goes on to the open call and so into its error message.
  return preferred;
}

}  // namespace

// Returning the previous source lets a caller put it back afterwards.
MemoTableSource SetMemoTableSource(MemoTableSource source) {
  MemoTableSource previous = memo_state.table_source;
  memo_state.table_source = source;
  return previous;
}

MemoTable SelectedMemoTable() {
  return memo_state.table_source ? memo_state.table_source() : MemoTable{};
}

MemoFile* SelectedMemoFile() { return MemoOf(SelectedMemoTable()); }

MemoFile* AvailableMemo(const MemoTable& table, const std::string& operation) {
  if (!table.dbf) {
    SetError(code::kNoDatabase, " [" + operation + "]");
    return nullptr;
  }
  MemoFile* memo = MemoOf(table);
  if (!memo) SetError(code::kNoMemoFile, table.dbf->file_name + " No Memo Field [" + operation + "]");
  return memo;
}

std::string RecordText(const MemoTable& table) {
  return " Record # " + std::to_string(table.dbf ? table.dbf->current_record : 0);
}

// The lock goes first, so a failed append does not keep other users from appending.
void MemoFailure(MemoFile& memo, uint16_t code, const std::string& message) {
  ReleaseMemoLock(memo);
  SetError(code, message);
}

void MemoOpen(const std::string& name) {
  error_state.ErrorCode = 0;
  const MemoTable table = SelectedMemoTable();
  if (!table.dbf || !table.memo_slot) {
    SetError(code::kNoDatabase, " [USE]");
    return;
  }
  const uint8_t version_byte = table.dbf->header[0];
  const std::string memo_name = MemoFileName(name, table.dbf->file_name, version_byte);
  std::unique_ptr<WorkareaExtension>& slot = *table.memo_slot;
  if (slot) {
    SetError(code::kMemoAlreadyOpen, memo_name + " [USE]");
    return;
  }
  auto memo = std::make_unique<MemoFile>();
  memo->name = memo_name;
  uint8_t mode = table.exclusive ? kAccessReadWrite : kSharedMemoMode;
  // An explicit open mode replaces the one chosen from exclusive or shared use; a negative value
  // means none was given.
  if (table.open_mode >= 0) mode = static_cast<uint8_t>(table.open_mode);
  if (uint16_t failure = memo->file.Open(memo_name, mode)) {
    SetError(failure, "Memo file not found: " + memo_name + " [USE]");
    return;
  }
  memo->kind = MemoKindOf(version_byte);
  std::array<uint8_t, kMemoHeaderSize> header{};
  size_t received = 0;
  if (uint16_t failure = memo->file.ReadAt(0, header.data(), header.size(), &received)) {
    SetError(failure, "Memo file not found: " + memo_name + " [USE]");
    return;
  }
  // `received` may be less than a full header; BlockSizeOf then falls back to a default size.
  memo->block_size = BlockSizeOf(memo->kind, header.data(), received);
  slot = std::move(memo);
}

void MemoClose() {
  const MemoTable table = SelectedMemoTable();
  MemoFile* memo = MemoOf(table);
  if (!memo) return;
  // Held-back bytes and the next free block must be written while the file is open, and before the
  // lock lets others append.
  uint16_t failure = SettleMemo(*memo);
  ReleaseMemoLock(*memo);
  // Copied because the reset below destroys the MemoFile, while the message still needs its name.
  const std::string name = memo->name;
  const uint16_t close_failure = memo->file.Close();
  if (failure == 0) failure = close_failure;
  table.memo_slot->reset();
  if (failure) SetError(failure, name + " [CloseMemofile]");
}

}  // namespace sorvel
