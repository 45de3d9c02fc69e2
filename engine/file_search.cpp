// file_search: finding files by name or by a mask with "*" and "?", and erasing them.
// A mask matches names in one directory. Names starting with a point are the platform's hidden
// files: a search for ordinary files passes them by, as it passes by anything but plain files.
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "engine/SvUtils.h"
#include "engine/file_io.h"
#include "engine/svcommon.h"

namespace sorvel {
namespace {

enum class Wanted { kOrdinaryFiles, kAnyButDirectories };

bool HasWildcards(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

// Only "*" and "?" are wildcards; brackets and backslashes in a name stand for themselves.
std::string AsPattern(const std::string& mask) {
  std::string pattern;
  for (char c : mask) {
    if (c == '[' || c == ']' || c == '\\') pattern.push_back('\\');
    pattern.push_back(c);
  }
  return pattern;
}

bool Matches(const std::string& mask, const char* name, Wanted wanted) {
  const int flags = wanted == Wanted::kOrdinaryFiles ? FNM_PERIOD : 0;
  if (fnmatch(AsPattern(mask).c_str(), name, flags) == 0) return true;
  // "name.*" also finds the name without an extension, as "*.*" finds every file.
  if (mask.size() >= 2 && mask.compare(mask.size() - 2, 2, ".*") == 0) {
    return fnmatch(AsPattern(mask.substr(0, mask.size() - 2)).c_str(), name, flags) == 0;
  }
  return false;
}

bool IsWanted(const struct stat& info, Wanted wanted) {
  return wanted == Wanted::kOrdinaryFiles ? S_ISREG(info.st_mode) : !S_ISDIR(info.st_mode);
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// Full names of the entries matching `full_mask`, sorted; the search's code goes to search_status.
std::vector<std::string> Search(const std::string& full_mask, Wanted wanted) {
  std::vector<std::string> found;
  const size_t slash = full_mask.rfind('/');
  const std::string directory = full_mask.substr(0, slash + 1);
  const std::string mask = full_mask.substr(slash + 1);
  std::unique_ptr<DIR, DirCloser> dir(opendir(directory.c_str()));
  if (!dir) {
    file_search.search_status = errno == ENOENT ? code::kPathNotFound : CodeFromErrno(errno);
    return found;
  }
  while (const dirent* entry = readdir(dir.get())) {
    if (!Matches(mask, entry->d_name, wanted)) continue;
    struct stat info {};
    if (fstatat(dirfd(dir.get()), entry->d_name, &info, 0) != 0 || !IsWanted(info, wanted)) continue;
    found.push_back(directory + entry->d_name);
  }
  std::sort(found.begin(), found.end());
  file_search.search_status = found.empty() ? kSearchExhausted : 0;
  return found;
}

}  // namespace

bool FileExists(const std::string& name) {
  if (!HasWildcards(name)) {
    struct stat info {};
    return stat(name.c_str(), &info) == 0 && IsWanted(info, Wanted::kAnyButDirectories);
  }
  return !Search(ExpandName(name), Wanted::kAnyButDirectories).empty();
}

void EraseFiles(const std::string& mask) {
  error_state.ErrorCode = 0;
  file_search.files_not_erased.clear();
  if (!HasWildcards(mask)) {
    if (unlink(mask.c_str()) != 0) SetError(CodeFromErrno(errno), "Error erasing " + mask);
    return;
  }
  // A mask that matches nothing leaves the search's code in ErrorCode, with no report.
  std::vector<std::string> matches = Search(ExpandName(mask), Wanted::kOrdinaryFiles);
  error_state.ErrorCode = file_search.search_status;
  for (const std::string& name : matches) {
    if (unlink(name.c_str()) != 0) file_search.files_not_erased.push_back(name);
  }
  if (!file_search.files_not_erased.empty()) {
    SetError(code::kAccessDenied, "Could not erase " +
                                      std::to_string(file_search.files_not_erased.size()) +
                                      " files like " + mask);
  }
}

void ShutdownUtils() { file_search.files_not_erased.clear(); }

}  // namespace sorvel
