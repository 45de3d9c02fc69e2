// Opens arbitrary bytes as an index file and walks every tag both ways and seeks in it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/svcommon.h"
#include "index/mdx_file.h"
#include "index/tag_cursor.h"

namespace {

const std::string& IndexName() {
  static const std::string name = [] {
    const char* tmp = getenv("TMPDIR");
    return std::string(tmp ? tmp : "/tmp") + "/sorvel-fuzz-" + std::to_string(getpid()) + ".mdx";
  }();
  return name;
}

// A damaged tree may lead several branches to one subtree; the walk then repeats entries, so the
// harness bounds it.
constexpr size_t kStepLimit = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sorvel;
  error_state = ErrorState{};
  error_state.CheckErrors = false;
  FILE* out = std::fopen(IndexName().c_str(), "wb");
  if (!out) return 0;
  std::fwrite(data, 1, size, out);
  std::fclose(out);

  mdx::IndexFile index;
  mdx::Fault fault;
  if (mdx::OpenIndexFile(IndexName(), kAccessRead, index, fault) != 0) return 0;
  for (const auto& tag : index.tags) {
    mdx::TagCursor cursor(index, *tag);
    size_t steps = 0;
    for (bool on = cursor.First(); on && steps < kStepLimit; on = cursor.Next()) ++steps;
    steps = 0;
    for (bool on = cursor.Last(); on && steps < kStepLimit; on = cursor.Prior()) ++steps;
    uint8_t key[mdx::kBlockSize] = {};
    if (size > 0) key[0] = data[size / 2];
    cursor.Seek(key);
  }
  return 0;
}
