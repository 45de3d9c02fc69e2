// dbf4_use: USE, opening a table in the selected workarea from a USE command such as
// "movie.dbf EXCLUSIVE" or "movie ALIAS films".
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/dbf4_internal.h"
#include "engine/SvUtils.h"
#include "engine/file_names.h"
#include "engine/lifecycle.h"
#include "engine/svcommon.h"

namespace sorvel {
namespace {

constexpr const char* kMemoryTableWords[] = {"LINKED LIST", "VIRTUAL FILE"};

struct UseSpec {
  std::string table;
  std::string alias;
  bool exclusive = false;
};

// A keyword followed by one of these is the start of a longer word and stays in the command.
bool ContinuesWord(char c) {
  return (c >= '0' && c <= '9') || c == '\\' || c == '_' || IsAnsiLetter(c);
}

// " EXCLUSIVE" standing as a word of its own is taken out of the command; " ALIAS name" names the
// alias and ends the table name. The table name keeps its case: folders on this system are named
// with regard to case.
UseSpec ParseUseSpec(std::string command) {
  UseSpec parsed;
  const std::string exclusive = " EXCLUSIVE";
  for (size_t at = UpperText(command).find(exclusive); at != std::string::npos;
       at = UpperText(command).find(exclusive, at + 1)) {
    const size_t after = at + exclusive.size();
    if (after < command.size() && ContinuesWord(command[after])) continue;
    command.erase(at, exclusive.size());
    parsed.exclusive = true;
    break;
  }
  const std::string alias = " ALIAS ";
  if (size_t at = UpperText(command).find(alias); at != std::string::npos) {
    std::string rest = command.substr(at + alias.size());
    parsed.alias = rest.substr(0, rest.find(' '));
    command.erase(at);
  }
  parsed.table = TrimBlanksAndControls(command);
  return parsed;
}

// Names are treated without regard to case: when the file does not exist as named, a file of its
// folder whose name differs only in case is taken.
std::string ResolveCase(const std::string& name) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (fs::exists(name, error)) return name;
  const fs::path path(name);
  const std::string wanted = UpperText(path.filename().string());
  for (const fs::directory_entry& entry : fs::directory_iterator(path.parent_path(), error)) {
    if (UpperText(entry.path().filename().string()) == wanted) return entry.path().string();
  }
  return name;
}

std::string FullTableName(const std::string& table) {
  std::error_code error;
  std::string full = std::filesystem::absolute(table, error).lexically_normal().string();
  if (error) full = table;
  if (SplitFileName(full).extension.empty()) {
    full = ForceExtension(full, ExtensionInCaseOf(full, "DBF"));
  }
  return ResolveCase(full);
}

bool AliasInUse(const std::string& alias, int except) {
  for (int n = 1; n <= kWorkareaCount; ++n) {
    if (n != except && workareas.areas[n] && workareas.areas[n]->alias == alias) return true;
  }
  return false;
}

// Closes the half-opened workarea, then reports.
void FailUse(uint16_t failure, const std::string& message) {
  {
    CheckErrorsOff quiet;
    CloseArea();
  }
  SetError(failure, message);
}

// The page of the table's text; false after reporting a choice or a .cpg file that names none
// this system converts, with the table closed again.
bool TakeCodePage(DbfFile& dbf) {
  std::string problem;
  const std::optional<CodePage> page = CodePageForUse(dbf, problem);
  if (!page) {
    {
      CheckErrorsOff quiet;
      CloseDbf(dbf);
    }
    SetError(code::kInvalidParameter, "Cannot read the text of " + dbf.file_name + ": " + problem +
                                          " [USE]");
    return false;
  }
  dbf.codepage = *page;
  dbf.oem_codepage = *page == OemCodePage();
  return true;
}

void OpenInSelectedArea(const std::string& raw_spec, uint8_t* buffer, size_t size,
                        TranslateProc write_translation, TranslateProc read_translation) {
  EnsureStarted();
  error_state.ErrorCode = 0;
  CloseArea();
  const std::string command = TrimBlanksAndControls(raw_spec);
  if (command.empty()) return;
  const std::string upper_spec = UpperText(command);
  for (const char* words : kMemoryTableWords) {
    if (upper_spec.find(words) != std::string::npos) {
      // Memory-based tables are not available.
      SetError(code::kVirtualFilesMissing, "[USE(" + command + ",<@Buffer>,<size>)]");
      return;
    }
  }
  if ((buffer == nullptr) != (size == 0)) {
    SetError(code::kInvalidParameter,
             "Buffer is NIL or size is zero, attempting to open " + command + " [USE]");
    return;
  }

  const UseSpec parsed = ParseUseSpec(command);
  auto area = std::make_unique<Workarea>();
  area->dbf.file_name = FullTableName(parsed.table);
  area->alias = UpperText(parsed.alias.empty() ? BaseNameOf(parsed.table) : parsed.alias)
                    .substr(0, kAliasLimit);
  uint8_t mode = parsed.exclusive ? (kAccessReadWrite | kShareDenyAll)
                                  : (kAccessReadWrite | kShareDenyNone);
  if (dbf4_settings.open_mode_override) mode = *dbf4_settings.open_mode_override;
  area->exclusive = (mode & kShareMask) == kShareDenyAll;

  const uint8_t previous_mode = file_settings.file_mode;
  file_settings.file_mode = mode;
  struct RestoreMode {
    uint8_t mode;
    ~RestoreMode() { file_settings.file_mode = mode; }
  } restore_mode{previous_mode};
  OpenDbf(area->dbf);
  if (error_state.ErrorCode != 0) return;
  if (!TakeCodePage(area->dbf)) return;

  // Nobody else can change a table held exclusively for writing, so reading ahead shows no stale
  // records there.
  // Nor read it, so appended records may be written a chunk at a time.
  SetReadAhead(area->dbf, area->exclusive && (mode & kAccessMask) != kAccessRead);
  SetWriteBehind(area->dbf, area->exclusive && (mode & kAccessMask) != kAccessRead);
  area->layout = LayoutOf(area->dbf.fields, area->dbf.null_flags_offset, area->dbf.null_flags_length);
  area->inexact.assign(area->dbf.fields.size(), 0);
  area->nulls.assign(area->dbf.fields.size(), 0);
  area->slot_generation.assign(area->dbf.fields.size(), 0);
  area->typed_size = area->layout.size;
  if (buffer) {
    area->typed = buffer;
  } else {
    area->owned_typed.assign(area->typed_size, 0);
    area->typed = area->owned_typed.data();
    area->owns_typed = true;
  }
  area->swap.assign(area->typed_size, 0);
  const std::string alias = area->alias;
  const size_t typed_size = area->typed_size;
  workareas.areas[workareas.CurrentArea] = std::move(area);
  Workarea& open = *workareas.areas[workareas.CurrentArea];

  if (buffer && size != typed_size) {
    FailUse(code::kInvalidSize, "Database record/buffer size mismatch: " + command + " [USE()]\n\r" +
                                    "Record Size=" + std::to_string(typed_size) +
                                    ", Buffer Size=" + std::to_string(size));
    return;
  }
  if (AliasInUse(alias, workareas.CurrentArea)) {
    FailUse(code::kInvalidParameter, "Alias name \"" + alias + "\" already in use. [USE]");
    return;
  }
  open.dbf.write_translation = write_translation;
  open.dbf.read_translation = read_translation;
  if (open.dbf.record_count == 0) {
    // An empty table starts at its end-of-file position, numbered record count + 1 like any.
    EnterEofPosition(open, false);
  } else {
    GoTop();
    if (error_state.ErrorCode != 0) return;
  }
  if (open.dbf.has_memo && memo_hooks.MemoOpen) {
    uint16_t failure = 0;
    {
      CheckErrorsOff quiet;
      memo_hooks.MemoOpen(RemoveExtension(open.dbf.file_name));
      failure = error_state.ErrorCode;
    }
    if (failure != 0) {
      FailUse(failure, "Problem opening memo file [USE(" + command + ",<@Buffer>," +
                           std::to_string(size) + ")]");
    }
  }
}

}  // namespace

std::optional<CodePage> CodePageForUse(const DbfFile& dbf, std::string& problem) {
  return ResolveCodePage(dbf4_settings.table_encoding, dbf.file_name, LanguageDriver(dbf),
                         dbf4_settings.table_is_ansi ? AnsiCodePage() : OemCodePage(), problem);
}

void USE(const std::string& command, uint8_t* buffer, size_t size) {
  OpenInSelectedArea(command, buffer, size, nullptr, nullptr);
}

void UseWithTranslation(const std::string& command, uint8_t* buffer, size_t size,
                        TranslateProc write_translation, TranslateProc read_translation) {
  OpenInSelectedArea(command, buffer, size, write_translation, read_translation);
}

}  // namespace sorvel
