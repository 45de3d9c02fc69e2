// A PostgreSQL cluster of the test's own: initdb into a temporary folder, the server on a Unix
// socket in that folder and no TCP port, stopped and removed at the end. As root the server runs
// as the unprivileged user nobody, since PostgreSQL refuses to run as root.
#pragma once

#include <string>

#include "support/test_support.h"

namespace sorvel::test {

class PrivateCluster {
 public:
  PrivateCluster();
  ~PrivateCluster();
  PrivateCluster(const PrivateCluster&) = delete;
  PrivateCluster& operator=(const PrivateCluster&) = delete;

  // Empty when the cluster runs; otherwise why it could not be started (the test skips).
  const std::string& unavailable() const { return unavailable_; }
  // A libpq connection string for the cluster's postgres database.
  std::string conninfo() const;
  // psql's unaligned, tuples-only output of the commands (a \d description as psql shows it),
  // or its error text after "error: ".
  std::string Psql(const std::string& commands) const;

 private:
  ToolRun AsServerUser(std::vector<std::string> command) const;

  std::string bin_;
  std::string folder_;
  std::string unavailable_;
  bool started_ = false;
  bool as_nobody_ = false;
};

}  // namespace sorvel::test
