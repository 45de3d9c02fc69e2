/*
 * Runs a throwaway PostgreSQL server for tests inside a temporary folder. The constructor finds
 * the installed programs, makes the folder, initializes the data and starts the server; a step
 * that fails leaves its reason in unavailable_ and ends the setup, so callers check that before
 * they connect. The destructor stops the server and removes the folder.
 */
#include "sqlite/private_cluster.h"

#include <glob.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>

namespace sorvel::test {
namespace {

// The newest installed server's programs, or empty.
std::string ServerPrograms() {
  glob_t found{};
  std::string bin;
  if (glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &found) == 0 && found.gl_pathc > 0) {
    bin = std::filesystem::path(found.gl_pathv[found.gl_pathc - 1]).parent_path().string();
  }
  // The struct starts zeroed, so freeing it is valid even when nothing matched.
  globfree(&found);
  return bin;
}

}  // namespace

PrivateCluster::PrivateCluster() {
  bin_ = ServerPrograms();
  if (bin_.empty()) {
    unavailable_ = "the PostgreSQL server programs are not installed (Debian package postgresql)";
    return;
  }
  char name[] = "/tmp/sorvel-pg-XXXXXX";
  if (!mkdtemp(name)) {
    unavailable_ = "no temporary folder";
    return;
  }
  folder_ = name;
  // PostgreSQL refuses to run as root, so root hands the work to nobody. That user must own the
  // folder, because mkdtemp opens it to its creator alone.
  as_nobody_ = geteuid() == 0;
  if (as_nobody_) {
    const passwd* nobody = getpwnam("nobody");
    if (!nobody || chown(folder_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
      unavailable_ = "running as root without a user nobody to run the server as";
      return;
    }
  }
  const ToolRun init = AsServerUser({bin_ + "/initdb", "-D", folder_ + "/data", "-A", "trust", "-U",
                                     "postgres", "-E", "UTF8", "--locale=C", "--no-sync"});
  if (init.status != 0) {
    unavailable_ = "initdb failed: " + init.err;
    return;
  }
  // The socket goes into the folder and the empty listen_addresses turns TCP off, so no port can
  // clash. -F skips fsync, as the data is thrown away, and -w waits until the server is ready.
  const ToolRun start = AsServerUser({bin_ + "/pg_ctl", "-D", folder_ + "/data", "-l", folder_ + "/log", "-w",
                                      "-o", "-k " + folder_ + " -c listen_addresses= -F", "start"});
  if (start.status != 0) {
    unavailable_ = "the server did not start: " + start.err + start.out;
    return;
  }
  started_ = true;
}

PrivateCluster::~PrivateCluster() {
  // An immediate stop skips the clean shutdown, which data about to be deleted does not need; -w
  // keeps the removal from starting while the server still runs.
  if (started_) AsServerUser({bin_ + "/pg_ctl", "-D", folder_ + "/data", "-m", "immediate", "-w", "stop"});
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

ToolRun PrivateCluster::AsServerUser(std::vector<std::string> command) const {
  if (as_nobody_) command.insert(command.begin(), {"runuser", "-u", "nobody", "--"});
  return RunProgram(command);
}

std::string PrivateCluster::conninfo() const { return "host=" + folder_ + " dbname=postgres user=postgres"; }

std::string PrivateCluster::Psql(const std::string& commands) const {
  // -X ignores the user's psqlrc, and -A gives unaligned columns joined by "|", so the output does
  // not depend on the machine's settings.
  std::vector<std::string> psql = {bin_ + "/psql", "-X", "-q", "-A", "-v", "ON_ERROR_STOP=1", "-h", folder_,
                                   "-U", "postgres", "-d", "postgres", "-c", commands};
  // A description keeps its footers (the indexes), which tuples-only output leaves out.
  if (commands.rfind("\\d", 0) != 0) psql.insert(psql.begin() + 3, "-t");
  const ToolRun run = RunProgram(psql);
  if (run.status != 0) return "error: " + run.err;
  std::string out = run.out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace sorvel::test
