// mem_blocks: blocks whose release is checked.
#include "engine/SvUtils.h"
#include "engine/svcommon.h"

namespace sorvel {

MemBlock GetMem(uint16_t size) {
  MemBlock block;
  block.bytes_ = std::make_unique<uint8_t[]>(size);  // zeroed, so nothing reads stale bytes
  block.size_ = size;
  return block;
}

void FreeMem(MemBlock& block, uint16_t /*size*/) {
  // The block knows its own size; the argument stays for callers written against the sized form.
  if (block.none()) {
    SetError(code::kInvalidBlock, "Attempt to free NIL pointer [FreeMem()]");
    return;
  }
  block.bytes_.reset();
  block.size_ = 0;
}

}  // namespace sorvel
