// Helpers shared by the tests: temporary folders, files from bytes, the public fixtures, and
// running the sorvel tool as a real process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/svdbflow.h"

namespace sorvel::test {

using Bytes = std::vector<uint8_t>;

// A fresh folder under the temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

Bytes ReadFileBytes(const std::string& name);
void WriteFileBytes(const std::string& name, const Bytes& bytes);

// The eight fields of the movie table.
std::vector<FieldDescriptor> MovieFields();
// Creates movie.dbf in `dir` with the engine, CheckErrors off; returns its path.
std::string CreateMovieTable(const TempDir& dir, const std::string& name = "movie.dbf");

// The folder of tables written by other dBase software, or empty (the caller skips) when absent.
std::string PublicFixtures();

struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};
// With a file size limit the tool's writes past that size fail as on a full disk (EFBIG).
ToolRun RunTool(const std::vector<std::string>& arguments, uint64_t file_size_limit = 0);
// Another program (a full path, or a name found on PATH), its output caught the same way.
ToolRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                   uint64_t file_size_limit = 0);
// Any program, found on PATH when the name has no folder: the first argument names it.
ToolRun RunProgram(const std::vector<std::string>& arguments);
// Starts the tool and kills it (SIGKILL) after `microseconds`, or lets it finish first; the exit
// status, 128 + 9 when it was killed.
int RunToolKilledAfter(const std::vector<std::string>& arguments, long microseconds);

// Error state to defaults, so each test starts clean.
void ResetErrorState();

}  // namespace sorvel::test
