// A `sorvel lock ...` running in another process until the object is destroyed, for tests of
// what the other programs sharing a table meet.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace sorvel::test {

class HeldLock {
 public:
  // The tool's arguments after its name, such as {"lock", table, "5", "--hold", "60"}; returns
  // once the tool has said its first line (or ended).
  explicit HeldLock(std::vector<std::string> arguments);
  ~HeldLock();
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  const std::string& said() const { return said_; }

 private:
  pid_t pid_ = -1;
  std::string said_;
};

}  // namespace sorvel::test
