// mdx_build: writes a tag's tree in one pass from its entries in order. Leaves are filled to the
// maximum keys per node and branches to one key fewer (BranchKeyLimit), written one after another at the end of the index file (consecutive
// pages, several nodes per write) and never read back; each level keeps the node it is filling.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "index/mdx_file.h"

namespace sorvel::mdx {

// Nodes collected before a write: 63 blocks, just under 64 KiB.
inline constexpr size_t kNodesPerWrite = 63;

class TreeBuilder {
 public:
  // Nodes start at the file's end as `index.size` tells it.
  TreeBuilder(IndexFile& index, uint16_t key_length, uint16_t entry_length, uint16_t max_keys);
  // Entries in the tag's order. 0 or the file layer's code.
  uint16_t Add(const uint8_t* key, uint32_t record);
  // Writes the nodes still being filled; `root_page` names the last, the root. An empty tree is a
  // root leaf without keys.
  uint16_t Finish(uint32_t& root_page);

 private:
  using Node = std::array<uint8_t, kBlockSize + 128>;  // room to shift a whole final entry
  uint16_t AddAt(size_t level, const uint8_t* key, uint32_t pointer);
  uint16_t Emit(Node& node, uint32_t& page);
  uint16_t Flush();
  uint8_t* entry(Node& node, size_t n) { return node.data() + kNodeEntries + n * entry_length_; }

  IndexFile& index_;
  uint16_t key_length_;
  uint16_t entry_length_;
  uint16_t max_keys_;
  std::vector<Node> levels_;
  std::vector<uint8_t> pending_;
  uint32_t first_pending_page_ = 0;
  uint32_t next_page_ = 0;
};

}  // namespace sorvel::mdx
