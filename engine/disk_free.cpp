// disk_free: free space on the file system that holds a path.
#include <sys/statvfs.h>

#include <algorithm>
#include <limits>

#include "engine/SvUtils.h"

namespace sorvel {

int32_t DiskFreeKB(const std::string& path) {
  constexpr int32_t kUnknown = std::numeric_limits<int32_t>::max();
  struct statvfs info {};
  if (statvfs(path.empty() ? "." : path.c_str(), &info) != 0) return kUnknown;
  // The space this process may use; more than 32 bits can count is held at the limit, which
  // callers take as plenty.
  uint64_t free_bytes = 0;
  if (__builtin_mul_overflow(uint64_t{info.f_bavail}, uint64_t{info.f_frsize}, &free_bytes)) {
    return kUnknown;
  }
  return static_cast<int32_t>(std::min<uint64_t>(free_bytes / 1024, kUnknown));
}

}  // namespace sorvel
