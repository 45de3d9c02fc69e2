// block_ring: the circular, doubly linked ring of memory blocks, newest block at the head.
#include <utility>

#include "index/SvNdxLow.h"

namespace sorvel {

// Keeps memory blocks in a circular list whose head is the newest, so the oldest is head_->prev
// and no tail pointer is needed. RingAlloc links a block in front of the head and gives up its
// unique_ptr; RingTake puts the head back into one. The destructor and move assignment free what
// the ring holds by taking blocks until none is left.
BlockRing::~BlockRing() {
  while (RingTake()) {
  }
}

BlockRing::BlockRing(BlockRing&& other) noexcept : head_(std::exchange(other.head_, nullptr)) {}

BlockRing& BlockRing::operator=(BlockRing&& other) noexcept {
  if (this != &other) {
    while (RingTake()) {
    }
    head_ = std::exchange(other.head_, nullptr);
  }
  return *this;
}

RingBlock* BlockRing::RingAlloc(size_t size) {
  if (size > kRingMaxDataSize) return nullptr;
  auto block = std::make_unique<RingBlock>();
  block->total_size = static_cast<uint16_t>(size + kRingHeaderSize);
  block->memory = GetMem(static_cast<uint16_t>(size));  // zero-filled
  RingBlock* added = block.release();  // owned by the ring from here on
  if (head_ == nullptr) {
    added->prev = added;
    added->next = added;
  } else {
    added->prev = head_->prev;
    added->next = head_;
    head_->prev->next = added;
    head_->prev = added;
  }
  head_ = added;
  return added;
}

RingBlock* BlockRing::RingNext(const RingBlock* block) const {
  if (head_ == nullptr) return nullptr;
  // With blocks 3 (head), 2 and 1, empty gives 1, then 2, then 3, and 3 gives empty.
  if (block == nullptr) return head_->prev;
  return block == head_ ? nullptr : block->prev;
}

std::unique_ptr<RingBlock> BlockRing::RingTake() {
  if (head_ == nullptr) return nullptr;
  std::unique_ptr<RingBlock> taken(head_);
  if (head_->next == head_) {
    head_ = nullptr;
  } else {
    head_->prev->next = head_->next;
    head_->next->prev = head_->prev;
    head_ = head_->next;
  }
  taken->prev = nullptr;
  taken->next = nullptr;
  return taken;
}

}  // namespace sorvel
