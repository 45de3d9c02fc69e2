/*
 * Gives tests their surroundings: throwaway folders, whole-file reads and writes, a movie table
 * made by the engine, and child processes. The process runners share one pattern: the command line
 * is turned into a null-terminated argv, the child's output is redirected by spawn actions, and
 * its end is folded into one status number. That number is the exit code, 128 plus the signal when
 * a signal ended the child, or -1 when it could not be started.
 */
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <sstream>

#include "engine/svcommon.h"

extern char** environ;

namespace sorvel::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "sorvel-test-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so it needs the writable buffer, and the
  // string holds the real name afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

// A file that cannot be opened gives an empty vector, not an error.
Bytes ReadFileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& name, const Bytes& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<FieldDescriptor> MovieFields() {
  return {{"title", 'C', 20, 0, 0},    {"year", 'N', 4, 0, 0},      {"color", 'L', 1, 0, 0},
          {"runtime", 'N', 3, 0, 0},   {"stars", 'C', 50, 0, 0},    {"director", 'C', 20, 0, 0},
          {"plot", 'M', 10, 0, 0},     {"premiere", 'D', 8, 0, 0}};
}

std::string CreateMovieTable(const TempDir& dir, const std::string& name) {
  CheckErrorsOff quiet;
  std::vector<FieldDescriptor> fields = MovieFields();
  DbfFile dbf;
  CreateDbf(dbf, dir.file(name), fields);
  // An EXPECT records the failure but does not stop, so the path is returned even when creation
  // failed.
  EXPECT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
  return dir.file(name);
}

std::string PublicFixtures() {
  std::filesystem::path folder = SORVEL_PUBLIC_FIXTURES;
  return std::filesystem::is_directory(folder) ? folder.string() : std::string();
}

namespace {

std::string Slurp(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

namespace {

// A program's command line, owning its texts; argv() for posix_spawn.
class CommandLine {
 public:
  CommandLine(const std::string& program, const std::vector<std::string>& arguments) : all_{program} {
    all_.insert(all_.end(), arguments.begin(), arguments.end());
    // Pointers are taken in a second pass, once all_ has its final size; growing it later could
    // move the texts and leave argv_ dangling. For the same reason the object must outlive the
    // spawn call.
    for (std::string& a : all_) argv_.push_back(a.data());
    argv_.push_back(nullptr);
  }
  char** argv() { return argv_.data(); }

 private:
  std::vector<std::string> all_;
  std::vector<char*> argv_;
};

}  // namespace

ToolRun RunTool(const std::vector<std::string>& arguments, uint64_t file_size_limit) {
  return RunProgram(SORVEL_TOOL_PATH, arguments, file_size_limit);
}

ToolRun RunProgram(const std::vector<std::string>& arguments) {
  // The list must not be empty, since its first element becomes the program.
  return RunProgram(arguments.front(), {arguments.begin() + 1, arguments.end()});
}

ToolRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                   uint64_t file_size_limit) {
  // Output goes to files, not pipes, so a child that prints a lot cannot block while the parent
  // waits for it. The folder lives until both files have been read back.
  TempDir scratch;
  const std::string out_name = scratch.file("out"), err_name = scratch.file("err");
  CommandLine command(program, arguments);
  char** argv = command.argv();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  ToolRun run;
  // The child inherits the limit, and SIGXFSZ ignored, so a write past it fails with EFBIG.
  rlimit saved_limit {};
  getrlimit(RLIMIT_FSIZE, &saved_limit);
  void (*saved_handler)(int) = SIG_DFL;
  if (file_size_limit != 0) {
    rlimit limit = saved_limit;
    // Lowers just the soft limit, which a process may raise again up to the hard one. The limit
    // holds for this process too until it is restored right after the spawn, and for the child it
    // also covers the captured output files.
    limit.rlim_cur = file_size_limit;
    setrlimit(RLIMIT_FSIZE, &limit);
    saved_handler = signal(SIGXFSZ, SIG_IGN);
  }
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ);
  if (file_size_limit != 0) {
    setrlimit(RLIMIT_FSIZE, &saved_limit);
    signal(SIGXFSZ, saved_handler);
  }
  if (spawned == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = Slurp(out_name);
  run.err = Slurp(err_name);
  return run;
}

int RunToolKilledAfter(const std::vector<std::string>& arguments, long microseconds) {
  CommandLine command(SORVEL_TOOL_PATH, arguments);
  char** argv = command.argv();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int status = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) == 0) {
    usleep(static_cast<useconds_t>(microseconds));
    // If the tool has already ended, it stays unreaped until waitpid, so its pid cannot have been
    // reused; the signal changes nothing and the real exit code is returned.
    kill(pid, SIGKILL);
    int raw = 0;
    waitpid(pid, &raw, 0);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  }
  posix_spawn_file_actions_destroy(&actions);
  return status;
}

void ResetErrorState() { error_state = ErrorState{}; }

}  // namespace sorvel::test
