// Other programs for the sharing and locking tests: forked children that work on the same files
// through their own opens, so their locks meet ours as another program's would.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "engine/dbf4.h"
#include "engine/svcommon.h"

namespace sorvel::test {

// Runs `body` in a child that ends with its result, skipping the parent's exit handlers (the
// child must not close the parent's tables).
inline pid_t StartChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    error_state.CheckErrors = false;
    const int status = body();
    _exit(status);
  }
  return pid;
}

// The child's exit status, or 128 + the signal that ended it.
inline int WaitChild(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A child that runs `setup` (opening tables, taking locks), tells whether it succeeded, then
// holds everything until it is released (destroyed).
class HoldingChild {
 public:
  explicit HoldingChild(const std::function<bool()>& setup) {
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) std::abort();
    pid_ = StartChild([&] {
      close(ready[0]);
      close(release[1]);
      const char done = setup() ? 'y' : 'n';
      if (write(ready[1], &done, 1) != 1) return 2;
      char ignored;
      while (read(release[0], &ignored, 1) > 0) {
      }
      return 0;
    });
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char done = 'n';
    if (read(ready[0], &done, 1) != 1) done = 'n';
    succeeded_ = done == 'y';
    close(ready[0]);
  }
  ~HoldingChild() {
    close(release_);
    WaitChild(pid_);
  }
  HoldingChild(const HoldingChild&) = delete;
  HoldingChild& operator=(const HoldingChild&) = delete;
  bool succeeded() const { return succeeded_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool succeeded_ = false;
};

}  // namespace sorvel::test
