// File names, existence, erasing by mask, free space and unique temporary files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <limits>

#include "engine/SvUtils.h"
#include "engine/svcommon.h"
#include "support/test_support.h"

namespace sorvel {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Leaves a file of one byte, so it can be told from the empty files that UniqueFilename creates.
void Touch(const std::string& name) { test::WriteFileBytes(name, {'x'}); }

// Sets TMPDIR for one test and puts the old value back.
class TmpdirIs {
 public:
  // The old value is copied into a string before setenv runs, since the pointer from getenv may
  // not survive a change to the environment.
  explicit TmpdirIs(const std::string& directory) {
    if (const char* old = std::getenv("TMPDIR")) saved_ = old;
    setenv("TMPDIR", directory.c_str(), 1);
  }
  // A variable that was not set is removed again and not left empty, which would be a different
  // state.
  ~TmpdirIs() {
    if (saved_) {
      setenv("TMPDIR", saved_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

 private:
  // Without a value when TMPDIR was not set at all.
  std::optional<std::string> saved_;
};

// Letters in the table's extension decide the case. Without any, as in "T_1.123" or "dir/MOVIE",
// the file name decides, and mixed case gives lower case. The directory's own case plays no part.
TEST(FileNames, NewSidecarExtensionsFollowTheCaseOfTheTablesExtension) {
  struct Case {
    const char* table;
    const char* extension;
  };
  const Case cases[] = {{"x_NAME.dbf", "mdx"}, {"movie.DBF", "MDX"}, {"MOVIE.dbf", "mdx"},
                        {"movie.dbf", "mdx"}, {"dir/Movie", "mdx"}, {"dir/MOVIE", "MDX"},
                        {"T_1.123", "MDX"}, {"lower.123", "mdx"}};
  for (const Case& c : cases) EXPECT_EQ(ExtensionInCaseOf(c.table, "MDX"), c.extension) << c.table;
}

// ForceExtension adds an extension only where there is none and drops trailing blanks first, while
// ChangeExtension replaces the one present. The dot in "data.d" belongs to a directory and must
// not be taken for the start of an extension.
TEST(FileNames, ExtensionsAndFullNames) {
  EXPECT_EQ(ForceExtension("movie", "DBF"), "movie.DBF");
  EXPECT_EQ(ForceExtension("movie  ", "DBF"), "movie.DBF");
  EXPECT_EQ(ForceExtension("movie.dbf", "DBF"), "movie.dbf");
  EXPECT_EQ(ChangeExtension("data.d/movie.dbf", "MDX"), "data.d/movie.MDX");
  EXPECT_EQ(ChangeExtension("data.d/movie", "MDX"), "data.d/movie.MDX");
  EXPECT_EQ(RemoveExtension("data.d/movie"), "data.d/movie");

  // Relative names are resolved against the current directory, so the expected values are built
  // from it at run time.
  const std::string cwd = fs::current_path().string();
  EXPECT_EQ(ExpandName("movie.dbf"), cwd + "/movie.dbf");
  EXPECT_EQ(ExpandName("./data/../movie.dbf"), cwd + "/movie.dbf");
  EXPECT_EQ(ExpandName("/a/b/../c/./movie.dbf"), "/a/c/movie.dbf");
  EXPECT_EQ(ExpandName(""), cwd + "/");
}

// Square brackets are ordinary characters in a mask: "[x]*" finds "[x].ndx", while "x*" finds
// nothing. Only * and ? act as wildcards here, and case matters.
TEST(FileExists, FindsFilesByNameOrMaskButNotDirectories) {
  TempDir dir;
  Touch(dir.file("movie.dbf"));
  Touch(dir.file(".hidden"));
  Touch(dir.file("[x].ndx"));
  Touch(dir.file("readonly.txt"));
  chmod(dir.file("readonly.txt").c_str(), 0444);
  // A directory with a table's extension, so that "sub.dbf" and "sub.*" have something to match
  // and still must give false.
  fs::create_directory(dir.path() / "sub.dbf");

  struct Case { const char* name; bool exists; };
  const Case cases[] = {
      {"movie.dbf", true},  {"MOVIE.DBF", false}, {"*.dbf", true},     {"mo?ie.*", true},
      {"movie.*", true},    {"*.mdx", false},     {"sub.dbf", false},  {"sub.*", false},
      {".hidden", true},    {".h*", true},        {"[x].ndx", true},   {"[x]*", true},
      {"x*", false},        {"readonly.txt", true}, {"nothing", false},
  };
  for (const Case& c : cases) EXPECT_EQ(FileExists(dir.file(c.name)), c.exists) << c.name;
  EXPECT_FALSE(FileExists(dir.file("missing/*.dbf")));
}

TEST(EraseFiles, OneFileByName) {
  // error_state is global, so a code left by an earlier test would spoil the checks for 0.
  test::ResetErrorState();
  TempDir dir;
  Touch(dir.file("movie.dbf"));
  EraseFiles(dir.file("movie.dbf"));
  EXPECT_EQ(error_state.ErrorCode, 0);
  EXPECT_FALSE(fs::exists(dir.file("movie.dbf")));

  // The file is already gone. While `quiet` lives, the failed erase can be examined through the
  // code and message it leaves in error_state.
  CheckErrorsOff quiet;
  EraseFiles(dir.file("movie.dbf"));
  EXPECT_EQ(error_state.ErrorCode, code::kFileNotFound);
  EXPECT_EQ(error_state.ErrorMessage, "Error erasing " + dir.file("movie.dbf"));
  test::ResetErrorState();
}

// The mask has to match the whole name, so "a.tmp2" stays. A name with a leading dot and a
// directory are passed over without counting as failures, so the list of files not erased stays
// empty.
TEST(EraseFiles, MaskTakesOrdinaryFilesOnly) {
  test::ResetErrorState();
  TempDir dir;
  for (const char* name : {"a.tmp", "b.tmp", ".c.tmp", "keep.dbf", "a.tmp2"}) Touch(dir.file(name));
  fs::create_directory(dir.path() / "d.tmp");
  EraseFiles(dir.file("*.tmp"));
  EXPECT_EQ(error_state.ErrorCode, 0);
  EXPECT_TRUE(file_search.files_not_erased.empty());
  for (const char* gone : {"a.tmp", "b.tmp"}) EXPECT_FALSE(fs::exists(dir.file(gone))) << gone;
  for (const char* kept : {".c.tmp", "keep.dbf", "a.tmp2", "d.tmp"}) {
    EXPECT_TRUE(fs::exists(dir.file(kept))) << kept;
  }
}

TEST(EraseFiles, MaskMatchingNothingReportsNothing) {
  test::ResetErrorState();
  TempDir dir;
  Touch(dir.file("keep.dbf"));
  SetRaiseErrors(true);  // a report would throw
  EXPECT_NO_THROW(EraseFiles(dir.file("*.tmp")));
  // No exception does not mean no code: an empty search leaves kSearchExhausted, and a missing
  // directory leaves kPathNotFound. Callers that check for 0 must expect both.
  EXPECT_EQ(error_state.ErrorCode, kSearchExhausted);
  EXPECT_NO_THROW(EraseFiles(dir.file("missing/*.tmp")));
  EXPECT_EQ(error_state.ErrorCode, code::kPathNotFound);
  SetRaiseErrors(false);
  EXPECT_TRUE(fs::exists(dir.file("keep.dbf")));
  test::ResetErrorState();
}

// The files sit in a directory the erasing process may read but not change; as root, the child
// drops to an ordinary user first, since root may change any directory.
TEST(EraseFiles, ListsTheFilesItCouldNotErase) {
  TempDir dir;
  const fs::path locked = dir.path() / "locked";
  fs::create_directory(locked);
  Touch((locked / "a.tmp").string());
  Touch((locked / "b.tmp").string());
  // Lets the user the child may switch to pass through the temporary directory.
  chmod(dir.path().c_str(), 0755);
  // Removing a file needs write permission on its directory, not on the file, so this makes both
  // erasures fail while the mask can still be searched.
  chmod(locked.c_str(), 0555);
  const std::string mask = (locked / "*.tmp").string();

  // Giving up root cannot be undone within a process, so it happens in a child and the parent
  // keeps its rights.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first, because after setuid the process may no longer change it. _exit ends
    // the child without running the parent's destructors or the test framework's exit work.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
    SetCheckErrors(false);
    // An old entry that must be gone afterwards: each erase starts a new list.
    file_search.files_not_erased = {"left from before"};
    EraseFiles(mask);
    if (error_state.ErrorCode != code::kAccessDenied) _exit(11);
    if (error_state.ErrorMessage != "Could not erase 2 files like " + mask) _exit(12);
    const std::vector<std::string> expected = {(locked / "a.tmp").string(),
                                               (locked / "b.tmp").string()};
    _exit(file_search.files_not_erased == expected ? 0 : 13);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Done before the exit status is checked, since a failing ASSERT returns at once and the files
  // could then not be removed.
  chmod(locked.c_str(), 0755);
  // Only a child that ended by itself has an exit status. One killed by a signal fails here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 no user to drop to, 11 code, 12 message, 13 list";
  EXPECT_TRUE(fs::exists(locked / "a.tmp"));
}

TEST(DiskFreeKB, FreeSpaceOrTheLargestInteger) {
  constexpr int32_t kUnknown = std::numeric_limits<int32_t>::max();
  TempDir dir;
  const uintmax_t available_kb = fs::space(dir.path()).available / 1024;
  // The result is a 32-bit count of kilobytes, so more than about 2 TB is capped at the largest
  // integer. The tolerance below is 1024 * 1024 KB, or 1 GB.
  const int64_t expected = std::min<uintmax_t>(available_kb, kUnknown);
  // Other programs write to the same disk meanwhile.
  EXPECT_NEAR(DiskFreeKB(dir.path().string()), expected, 1024 * 1024);
  EXPECT_GT(DiskFreeKB(""), 0);
  // A folder that does not exist gives the same value as a very large disk, so callers cannot tell
  // the two apart.
  EXPECT_EQ(DiskFreeKB(dir.file("no/such/folder")), kUnknown);
}

TEST(UniqueFilename, CreatesNewEmptyFilesInTheTemporaryDirectory) {
  test::ResetErrorState();
  TempDir dir;
  // The trailing slash must not be doubled in the result, which the prefix check below would
  // notice.
  TmpdirIs tmpdir(dir.path().string() + "/");
  const std::string first = UniqueFilename();
  const std::string second = UniqueFilename();
  EXPECT_NE(first, second);
  // The file already exists when its name is returned, which keeps the name from being given out
  // twice. Only the owner may read or write it.
  for (const std::string& name : {first, second}) {
    EXPECT_EQ(name.rfind(dir.file("SVP"), 0), 0u) << name;
    EXPECT_TRUE(fs::is_regular_file(name));
    EXPECT_EQ(fs::file_size(name), 0u);
    EXPECT_EQ(fs::status(name).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }
  EXPECT_EQ(error_state.ErrorCode, 0);
}

TEST(UniqueFilename, FailsWhenTheTemporaryDirectoryIsMissing) {
  test::ResetErrorState();
  TempDir dir;
  // This directory is never created. The call must fail with an empty name and not fall back to
  // another place.
  TmpdirIs tmpdir(dir.file("gone"));
  CheckErrorsOff quiet;
  EXPECT_EQ(UniqueFilename(), "");
  EXPECT_EQ(error_state.ErrorCode, code::kFileNotFound);
  EXPECT_EQ(error_state.ErrorMessage, "Error requesting unique file name [UniqueFilename]");
  test::ResetErrorState();
}

}  // namespace
}  // namespace sorvel
