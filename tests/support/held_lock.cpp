// The lock-holding tool in another process.
#include "support/held_lock.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace sorvel::test {

HeldLock::HeldLock(std::vector<std::string> arguments) {
  int out[2];
  if (pipe(out) != 0) return;
  arguments.insert(arguments.begin(), SORVEL_TOOL_PATH);
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  // The first line says the lock is held; the tool keeps it until it is ended.
  char text[16] = {};
  size_t got = 0;
  while (got < sizeof text - 1) {
    const ssize_t n = read(out[0], text + got, sizeof text - 1 - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
    if (std::string(text).find('\n') != std::string::npos) break;
  }
  close(out[0]);
  said_ = text;
}

HeldLock::~HeldLock() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

}  // namespace sorvel::test
