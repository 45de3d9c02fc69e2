// tag_cursor: descending, climbing and seeking in one tag's tree.
#include "index/tag_cursor.h"

#include <algorithm>

#include "engine/svcommon.h"

namespace sorvel::mdx {

TagCursor::TagCursor(IndexFile& index, const TagHeader& tag)
    : index_(index), tag_(tag), compare_(KeyCompareFor(tag.key_type, tag.descending)) {}

bool TagCursor::leaf_entry_valid() const {
  const Level& leaf = path_.back();
  return leaf.entry < view(leaf).key_count() && view(leaf).is_leaf();
}

uint32_t TagCursor::record() const {
  return positioned() ? view(path_.back()).pointer(path_.back().entry) : 0;
}

const uint8_t* TagCursor::key() const {
  return positioned() ? view(path_.back()).key(path_.back().entry) : nullptr;
}

bool TagCursor::at_first() const {
  if (!positioned()) return false;
  return std::all_of(path_.begin(), path_.end(), [](const Level& level) { return level.entry == 0; });
}

// Makes the node at `page` level `depth` of the path, entry 0, dropping the levels below. A node
// the path already holds there is taken as it is, not read again. On failure the cursor is
// unpositioned.
bool TagCursor::Enter(size_t depth, uint32_t page) {
  auto fail = [&](uint16_t failure, const std::string& message) {
    path_.clear();
    SetError(failure, message);
    return false;
  };
  if (page == 0) {
    return fail(code::kCorruptedIndex, "Invalid Node Number (0) in DBF Area " + std::to_string(area) +
                                          ", Order " + std::to_string(tag_.number) + " " + label +
                                          " [GetNode]");
  }
  const bool cycle = std::any_of(path_.begin(), path_.begin() + static_cast<long>(std::min(depth, path_.size())),
                                 [page](const Level& level) { return level.page == page; });
  if (TagWhoseHeaderOverlaps(index_.header.data(), page) != 0) {
    return fail(code::kCorruptedIndex, "Corrupted index file: node " + std::to_string(page) +
                                           " lies on a tag header " + label + " [GetNode]");
  }
  if (cycle || depth >= kMaxTreeDepth) {
    return fail(code::kCorruptedIndex, "Corrupted index file: " +
                                           std::string(cycle ? "node " + std::to_string(page) +
                                                                   " is its own descendant"
                                                             : "tree deeper than " +
                                                                   std::to_string(kMaxTreeDepth)) +
                                           " " + label + " [GetNode]");
  }
  if (depth < path_.size() && path_[depth].page == page) {
    path_.resize(depth + 1);
    path_.back().entry = 0;
    return true;
  }
  path_.resize(depth);
  path_.emplace_back();
  Level& level = path_.back();
  level.page = page;
  if (const uint8_t* branch = CachedNode(index_, page)) {
    std::copy(branch, branch + kBlockSize, level.node.begin());
    if (!CheckNode(level.node.data(), tag_, page)) return true;
  }
  if (index_.protect_reads && !index_.protect_reads()) {
    path_.clear();
    return false;
  }
  Fault fault;
  const uint16_t failure = ReadIndexBlock(index_, page, level.node.data(), fault);
  if (failure == 0) fault = CheckNode(level.node.data(), tag_, page);
  if (fault) return fail(fault.code, "Corrupted index file: " + fault.reason + " " + label + " [GetNode]");
  if (failure != 0) return fail(failure, "Error reading index file: " + label + " [SeekAndRead]");
  if (view(level).is_leaf()) {
    KeepReadLeaf(index_, page, level.node.data());
  } else {
    TrimNodeCache(index_);
    KeepNode(index_, page, level.node.data());
  }
  return true;
}

// From `page`, a child of the deepest level (or the root at `depth` 0), down to a leaf along the
// leftmost or the rightmost pointers.
bool TagCursor::Descend(size_t depth, uint32_t page, bool rightmost) {
  for (;; ++depth) {
    if (!Enter(depth, page)) return false;
    Level& level = path_.back();
    const NodeView node = view(level);
    if (node.is_leaf()) {
      level.entry = rightmost && node.key_count() > 0 ? static_cast<uint16_t>(node.key_count() - 1) : 0;
      return node.key_count() > 0;
    }
    level.entry = rightmost ? node.key_count() : 0;
    page = node.pointer(level.entry);
  }
}

// The leaf is used up: on to the first entry of the next leaf that has one.
bool TagCursor::ClimbForward() {
  for (;;) {
    size_t depth = path_.size() - 1;
    while (depth > 0 && path_[depth - 1].entry >= view(path_[depth - 1]).key_count()) --depth;
    if (depth == 0) return false;
    path_.resize(depth);
    Level& parent = path_.back();
    ++parent.entry;
    if (Descend(depth, view(parent).pointer(parent.entry), false)) return true;
    if (path_.empty()) return false;  // a node could not be read
  }
}

bool TagCursor::ClimbBackward() {
  for (;;) {
    size_t depth = path_.size() - 1;
    while (depth > 0 && path_[depth - 1].entry == 0) --depth;
    if (depth == 0) return false;
    path_.resize(depth);
    Level& parent = path_.back();
    --parent.entry;
    if (Descend(depth, view(parent).pointer(parent.entry), true)) return true;
    if (path_.empty()) return false;
  }
}

bool TagCursor::First() {
  if (Descend(0, tag_.root_page, false)) return true;
  return !path_.empty() && ClimbForward();
}

bool TagCursor::Last() {
  if (Descend(0, tag_.root_page, true)) return true;
  return !path_.empty() && ClimbBackward();
}

bool TagCursor::Next() {
  if (!positioned()) return false;
  Level& leaf = path_.back();
  if (leaf.entry + 1 < view(leaf).key_count()) {
    ++leaf.entry;
    return true;
  }
  if (ClimbForward()) return true;
  Last();  // there is no next entry: stay on the last
  return false;
}

bool TagCursor::Prior() {
  if (!positioned()) return false;
  Level& leaf = path_.back();
  if (leaf.entry > 0) {
    --leaf.entry;
    return true;
  }
  if (ClimbBackward()) return true;
  First();
  return false;
}

bool TagCursor::Seek(const uint8_t* key) {
  uint32_t page = tag_.root_page;
  for (size_t depth = 0;; ++depth) {
    if (!Enter(depth, page)) return false;
    Level& level = path_.back();
    const NodeView node = view(level);
    level.entry = LowerBound(node, key, compare_, tag_.key_length);
    if (node.is_leaf()) break;
    page = node.pointer(level.entry);
  }
  if (leaf_entry_valid()) return true;
  // Every key of this leaf precedes the key: the next leaf's first entry follows it.
  if (ClimbForward()) return true;
  path_.clear();
  return false;
}

}  // namespace sorvel::mdx
