// tag_cursor: a position in one tag's tree and the moves on it: first, last, next, prior and seek.
// The cursor keeps the path from the root to its leaf, each level a page, a copy of the node as it
// was loaded and the entry taken there, so stepping between neighbouring leaves reads only the
// new leaf and the branches not on the path. Every descent refuses a page already on the path (a
// cycle) and a path deeper than any real tree, so no move can loop or grow without end; a node that
// cannot be read or is damaged is reported and ends the move as an empty order would. A node the
// file's read protection holds back (IndexFile::protect_reads) ends the move quietly.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "index/SvNdxLow.h"
#include "index/mdx_file.h"

namespace sorvel::mdx {

// A tree of fan-out two at this depth already holds more keys than a table can have records.
inline constexpr size_t kMaxTreeDepth = 64;

class TagCursor {
 public:
  TagCursor(IndexFile& index, const TagHeader& tag);

  // Each returns true when the cursor stands on an entry afterwards. First and Last fail only
  // for an empty tree; Next and Prior fail at the end they move towards, and then keep the
  // position; Seek fails when every key precedes `key` and leaves the cursor unpositioned.
  bool First();
  bool Last();
  bool Next();
  bool Prior();
  // The first entry whose key is not below `key` (the tag's key length) in the tag's order.
  bool Seek(const uint8_t* key);

  bool positioned() const { return !path_.empty() && leaf_entry_valid(); }
  uint32_t record() const;     // 0 when not positioned
  const uint8_t* key() const;  // the current entry's key; null when not positioned
  bool at_first() const;       // on the order's first entry
  // Drops the path and the node copies on it; they may be stale once another program wrote.
  void Forget() { path_.clear(); }

  const TagHeader& tag() const { return tag_; }
  KeyCompare compare() const { return compare_; }
  // Who reports (the caller's message ends in this label and operation).
  std::string label;
  int area = 0;

 private:
  struct Level {
    uint32_t page = 0;
    uint16_t entry = 0;  // in a branch 0 to k (k: the rightmost child); in a leaf 0 to k - 1
    std::array<uint8_t, kBlockSize> node{};
    NodeView view(uint16_t entry_length) const { return NodeView(node.data(), entry_length); }
  };

  bool Enter(size_t depth, uint32_t page);
  bool Descend(size_t depth, uint32_t page, bool rightmost);
  bool ClimbForward();
  bool ClimbBackward();
  bool leaf_entry_valid() const;
  NodeView view(const Level& level) const { return level.view(tag_.entry_length); }

  IndexFile& index_;
  const TagHeader& tag_;
  KeyCompare compare_;
  std::vector<Level> path_;  // root first; its capacity stays, so a walk does not allocate
};

}  // namespace sorvel::mdx
