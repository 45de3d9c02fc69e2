// table_access: opening tables for the commands, and waiting for other programs.
#include "tools/sorvel/table_access.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <chrono>
#include <iostream>
#include <optional>
#include <random>
#include <thread>

#include "engine/dbf4.h"
#include "engine/foxpro_header.h"
#include "engine/file_io.h"
#include "engine/svcommon.h"
#include "index/semaphore.h"
#include "tools/sorvel/commands.h"
#include "tools/sorvel/import_note.h"
#include "tools/sorvel/table_rewrite.h"

namespace sorvel::tool {
namespace {

constexpr auto kFirstPause = std::chrono::milliseconds(1);
constexpr auto kLongestPause = std::chrono::milliseconds(50);

bool IsSharingConflict(uint16_t code) {
  return code == code::kSharingViolation || code == code::kLockViolation;
}

}  // namespace

bool WaitFor(const std::function<bool()>& attempt) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(tool_settings.wait_seconds));
  // Programs that wait for the same lock should not wake up together.
  std::minstd_rand jitter(static_cast<unsigned>(Clock::now().time_since_epoch().count()));
  auto pause = std::chrono::duration_cast<Clock::duration>(kFirstPause);
  for (;;) {
    if (attempt()) return true;
    const auto now = Clock::now();
    if (now >= deadline) return false;
    const auto spread = pause / 2 + Clock::duration(jitter() % (pause.count() + 1));
    std::this_thread::sleep_for(std::min<Clock::duration>(spread, deadline - now));
    pause = std::min<Clock::duration>(pause * 2, kLongestPause);
  }
}

void Opening(const std::string& table, const std::function<void()>& open) {
  {
    // Finishing or undoing what a killed command left needs the table for writing.
    const std::optional<uint8_t> mode = dbf4_settings.open_mode_override;
    dbf4_settings.open_mode_override.reset();
    FinishInterruptedRewrite(table);
    UndoInterruptedImport(table);
    dbf4_settings.open_mode_override = mode;
  }
  uint16_t failure = 0;
  std::string message;
  WaitFor([&] {
    message.clear();
    try {
      CheckErrorsOff quiet;
      error_state.ErrorCode = 0;
      open();
      failure = error_state.ErrorCode;
    } catch (const ESorvelError& e) {
      failure = error_state.ErrorCode;
      message = e.what();
    }
    if (failure != 0 && message.empty()) message = FullErrorText();
    // Only another program's hold on the table is worth waiting for.
    return !IsSharingConflict(failure);
  });
  error_state.ErrorCode = 0;
  if (failure == 0) return;
  if (IsSharingConflict(failure)) {
    std::cerr << "sorvel: cannot open " << table << ": another program has it in exclusive use\n";
    throw ToolExit{kExitLockFailed};
  }
  if (failure == kSemaphoreLockFailed) {
    std::cerr << message << "\nLock failed [index semaphore of " << table << "]\n";
    throw ToolExit{kExitLockFailed};
  }
  if (failure == code::kFileNotFound || failure == code::kPathNotFound) {
    std::cerr << "sorvel: cannot open " << table << ": No such file\n";
  }
  std::cerr << message << "\n";
  throw ToolExit{kExitEngine};
}

void OpenTable(const std::string& table, TableUse use) {
  const std::string command = table + (use == TableUse::kExclusive ? " EXCLUSIVE" : "");
  // The override stays for the command: its index opens read-only too.
  if (use == TableUse::kRead) dbf4_settings.open_mode_override = kAccessRead | kShareDenyNone;
  Opening(table, [&] {
    Select(1);
    USE(command);
  });
  // Nothing here keeps a compound index up to date: a write would leave it stale.
  const std::string compound = CompoundIndexBeside(CurrentWorkarea()->dbf);
  if (use != TableUse::kRead && !compound.empty()) {
    std::cerr << "sorvel: " << table << " has a compound index (" << compound
              << "), which sorvel does not maintain; the table is opened read-only, as writing "
                 "would leave that index stale\n";
    CloseArea();
    throw ToolExit{kExitEngine};
  }
  // Every command reads a field through a FieldAddress call (or FieldText) after each move and
  // writes through the record buffer, so a slot need only be converted when it is shown.
  SetConvertOnRead(true);
  // Reading needs the index semaphore file only where it can be made or written; elsewhere (a
  // folder or a file the user cannot write) the index is read without it.
  if (use == TableUse::kRead) {
    const std::string semaphore = SemaphoreFileNameFor(CurrentWorkarea()->dbf.file_name);
    const std::string folder = std::filesystem::path(semaphore).parent_path().string();
    semaphore_settings.ReadersUseFile = std::filesystem::exists(semaphore)
                                            ? ::access(semaphore.c_str(), R_OK | W_OK) == 0
                                            : ::access(folder.empty() ? "." : folder.c_str(), W_OK) == 0;
  }
}

}  // namespace sorvel::tool
