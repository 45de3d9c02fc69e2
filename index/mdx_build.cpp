// mdx_build: the level stack of the one-pass tree build.
#include "index/mdx_build.h"

#include <cstring>

#include "index/mdx_write.h"

namespace sorvel::mdx {

TreeBuilder::TreeBuilder(IndexFile& index, uint16_t key_length, uint16_t entry_length, uint16_t max_keys)
    : index_(index), key_length_(key_length), entry_length_(entry_length), max_keys_(max_keys) {
  const uint64_t size = std::max<uint64_t>(index.size, kHeaderSize);
  // The end is rounded up to a page, and is never taken below the 2048 header bytes: size 0 gives
  // page 4, size 3000 gives page 6 (byte 3072).
  next_page_ = first_pending_page_ = static_cast<uint32_t>((size + kPageSize - 1) / kPageSize);
  levels_.emplace_back().fill(0);
  pending_.reserve(kNodesPerWrite * kBlockSize);
}

uint16_t TreeBuilder::Flush() {
  if (pending_.empty()) return 0;
  // Pending nodes have consecutive pages, so one write at the first one's page covers them all.
  if (const uint16_t failure = index_.file.WriteAt(PageOffset(first_pending_page_), pending_.data(), pending_.size())) {
    return failure;
  }
  index_.size = PageOffset(first_pending_page_) + pending_.size();
  first_pending_page_ = next_page_;
  pending_.clear();
  return 0;
}

// The page number is settled here, before the bytes reach the file, so a parent can name a child
// that is still pending.
uint16_t TreeBuilder::Emit(Node& node, uint32_t& page) {
  page = next_page_;
  next_page_ += kPagesPerBlock;
  pending_.insert(pending_.end(), node.begin(), node.begin() + kBlockSize);
  // Zeroes the key count for the next node and, in a leaf, keeps the final pointer and key padding
  // at 0.
  node.fill(0);
  return pending_.size() >= kNodesPerWrite * kBlockSize ? Flush() : 0;
}

// A full leaf is written and its last key goes up with its page; a full branch takes the pointer
// as its final one instead, is written, and passes the key on upwards.
uint16_t TreeBuilder::AddAt(size_t level, const uint8_t* key, uint32_t pointer) {
  if (levels_.size() <= level) levels_.emplace_back().fill(0);
  Node& node = levels_[level];
  const uint16_t count = Get16(node.data() + kNodeKeyCount);
  if (count < (level == 0 ? max_keys_ : BranchKeyLimit(max_keys_))) {
    Put32(entry(node, count), pointer);
    std::memcpy(entry(node, count) + kPointerSize, key, key_length_);
    Put16(node.data() + kNodeKeyCount, static_cast<uint16_t>(count + 1));
    return 0;
  }
  uint32_t page = 0;
  if (level == 0) {
    // Copied because Emit clears the node; the copy also stays valid when a new level makes
    // `levels_` move its nodes.
    std::array<uint8_t, kMaxCharKeyLength> last{};
    std::memcpy(last.data(), entry(node, count - 1) + kPointerSize, key_length_);
    if (const uint16_t failure = Emit(node, page)) return failure;
    Put32(entry(node, 0), pointer);
    std::memcpy(entry(node, 0) + kPointerSize, key, key_length_);
    Put16(node.data() + kNodeKeyCount, 1);
    return AddAt(1, last.data(), page);
  }
  // With a maximum of 63 keys, a branch stops at 62 and this pointer is its 63rd child; the key,
  // the highest below this branch, goes to the parent.
  Put32(entry(node, count), pointer);
  if (const uint16_t failure = Emit(node, page)) return failure;
  return AddAt(level + 1, key, page);
}

uint16_t TreeBuilder::Add(const uint8_t* key, uint32_t record) { return AddAt(0, key, record); }

// With 64 keys and a maximum of 63, the second leaf goes out with one key, then a root branch with
// one key and two pointers.
uint16_t TreeBuilder::Finish(uint32_t& root_page) {
  uint32_t page = 0;
  if (const uint16_t failure = Emit(levels_[0], page)) return failure;
  for (size_t level = 1; level < levels_.size(); ++level) {
    Node& node = levels_[level];
    const uint16_t count = Get16(node.data() + kNodeKeyCount);
    // This level's branch was just emitted and nothing followed, so `page` would be an only child;
    // it passes straight to the next level.
    if (count == 0) continue;
    Put32(entry(node, count), page);
    if (const uint16_t failure = Emit(node, page)) return failure;
  }
  root_page = page;
  return Flush();
}

}  // namespace sorvel::mdx
