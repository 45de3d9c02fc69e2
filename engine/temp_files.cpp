// temp_files: new empty files with unique names in the temporary directory.
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

#include "engine/SvUtils.h"
#include "engine/file_io.h"
#include "engine/svcommon.h"

namespace sorvel {
namespace {

constexpr const char* kUniquePrefix = "SVP";
constexpr const char* kUniqueSuffix = "XXXXXX";  // filled in by mkstemp

std::string TemporaryDirectory() {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string directory = tmpdir && *tmpdir ? tmpdir : "/tmp";
  if (directory.back() != '/') directory.push_back('/');
  return directory;
}

}  // namespace

std::string UniqueFilename() {
  std::string name = ExpandName(TemporaryDirectory()) + kUniquePrefix + kUniqueSuffix;
  // mkstemp creates the file with access for its owner only, and never opens one that exists.
  const int descriptor = mkstemp(name.data());
  if (descriptor < 0) {
    SetError(CodeFromErrno(errno), "Error requesting unique file name [UniqueFilename]");
    return "";
  }
  close(descriptor);
  return name;
}

}  // namespace sorvel
