// tag_writer: insertion with splits and removal with collapse, on the nodes as stored.
#include "index/tag_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "engine/svcommon.h"
#include "index/mdx_write.h"
#include "index/tag_cursor.h"

namespace sorvel::mdx {
namespace {

// Room past the block for one whole entry of any length a tag may have, so that shifting the
// final entry (of which only the pointer is stored) never reaches outside the buffer; only
// kBlockSize bytes are written.
constexpr size_t kNodeBuffer = kBlockSize + kNodeKeySpace;
// A leaf split in two must leave each half within the maximum.
constexpr uint16_t kFewestKeysToSplit = 2;

// A node on the path. An edit reads the node where the cache keeps it and copies it into `node`
// only once it changes it, so a descent copies nothing.
struct Level {
  Level() {}  // `node` is filled before use, never cleared for nothing
  uint32_t page = 0;
  uint16_t entry = 0;
  const uint8_t* kept = nullptr;  // the cache's copy while this edit has not changed the node
  std::array<uint8_t, kNodeBuffer> node;
  const uint8_t* bytes() const { return kept ? kept : node.data(); }
};

// The path of the edit under way, kept from one edit to the next so that a descent does not
// allocate. Edits never nest.
std::vector<Level>& EditPath() {
  static std::vector<Level> path;
  return path;
}

class TreeEdit {
 public:
  TreeEdit(IndexFile& index, TagHeader& tag, TagChange& change)
      : index_(index), tag_(tag), change_(change), compare_(KeyCompareFor(tag.key_type, tag.descending)),
        length_(tag.entry_length), path_(EditPath()) {
    // The levels point into the cache, which therefore makes room now or not at all.
    TrimNodeCache(index);
    // The span of the tag headers, so that most pages need no look at each of them.
    for (int number = 1; number <= std::min(TagCount(index.header.data()), kMaxTags); ++number) {
      const uint32_t page = TagHeaderPage(index.header.data(), number);
      headers_from_ = std::min(headers_from_, page);
      headers_to_ = std::max(headers_to_, page);
    }
  }

  uint16_t Insert(const uint8_t* key, uint32_t record, bool& inserted);
  uint16_t Remove(const uint8_t* key, uint32_t record, RemoveResult& result);

 private:
  NodeView view(const Level& level) const { return NodeView(level.bytes(), length_); }
  // The node of the level, to change: its own copy from now on.
  uint8_t* Own(Level& level);
  uint8_t* entry(Level& level, size_t n) { return Own(level) + kNodeEntries + n * length_; }
  uint16_t Enter(uint32_t page);
  uint16_t Descend(const uint8_t* key);
  uint16_t NextLeaf(bool& moved);
  uint16_t Write(Level& level) { return Write(level.page, Own(level)); }
  uint16_t Write(uint32_t page, const uint8_t* node);
  uint16_t WriteAnchor();
  uint16_t NewPage(uint32_t& page);
  uint16_t InsertAt(size_t depth, uint16_t position, const uint8_t* new_entry);
  uint16_t RemoveChild(size_t depth);
  uint16_t Fail(uint16_t failure, const std::string& reason) {
    if (!reason.empty()) SetError(failure, "Corrupted index file: " + reason + " [tag: " + tag_.name + "]");
    return failure;
  }

  IndexFile& index_;
  TagHeader& tag_;
  TagChange& change_;
  KeyCompare compare_;
  uint16_t length_;
  std::vector<Level>& path_;
  uint32_t headers_from_ = UINT32_MAX;
  uint32_t headers_to_ = 0;
};

uint8_t* TreeEdit::Own(Level& level) {
  if (level.kept) {
    std::memcpy(level.node.data(), level.kept, kBlockSize);
    std::memset(level.node.data() + kBlockSize, 0, length_);
    level.node[kNodeChanged] = level.node[kNodeChanged + 1] = 0;
    level.kept = nullptr;
  }
  return level.node.data();
}

// The binary search through a node that is not in the processor's cache waits on one line after
// another; asked for all at once, they arrive together.
void Prefetch(const uint8_t* node) {
  constexpr size_t kCacheLine = 64;
  for (size_t at = 0; at < kBlockSize; at += kCacheLine) __builtin_prefetch(node + at);
}

uint16_t TreeEdit::Enter(uint32_t page) {
  if (page == 0 || path_.size() >= kMaxTreeDepth ||
      std::any_of(path_.begin(), path_.end(), [page](const Level& level) { return level.page == page; })) {
    return Fail(code::kCorruptedIndex, "node " + std::to_string(page) + " cannot be on this path");
  }
  if (page + 1 >= headers_from_ && page <= headers_to_ + 1 && TagWhoseHeaderOverlaps(index_.header.data(), page) != 0) {
    return Fail(code::kCorruptedIndex, "node " + std::to_string(page) + " lies on a tag header");
  }
  Level& level = path_.emplace_back();
  level.page = page;
  // In exclusive use the map is the cache, as current as any copy: the node is read where it lies.
  const uint8_t* mapped = MappedBlock(index_, page);
  level.kept = mapped ? nullptr : CachedNode(index_, page);
  if (level.kept) {
    Prefetch(level.kept);
    return 0;
  }
  if (mapped) {
    Prefetch(mapped);
    const Fault fault = CheckNode(mapped, tag_, page);
    if (fault) return Fail(fault.code, fault.reason);
    level.kept = mapped;
    return 0;
  }
  // The bytes past the block stay zero, as the entries shifted into them must.
  std::memset(level.node.data() + kBlockSize, 0, length_);
  Fault fault;
  uint16_t failure = ReadIndexBlock(index_, page, level.node.data(), fault);
  if (failure == 0) {
    fault = CheckNode(level.node.data(), tag_, page);
    failure = fault.code;
  }
  if (failure) {
    return Fail(failure, fault.reason.empty() ? "node " + std::to_string(page) + " unreadable" : fault.reason);
  }
  // A leaf about to change stays cached too: the next change and the next seek find it there.
  level.kept = KeepNode(index_, page, level.node.data());
  return 0;
}

uint16_t TreeEdit::Descend(const uint8_t* key) {
  path_.clear();
  uint32_t page = tag_.root_page;
  for (;;) {
    if (const uint16_t failure = Enter(page)) return failure;
    Level& level = path_.back();
    const NodeView node = view(level);
    level.entry = LowerBound(node, key, compare_, tag_.key_length);
    if (node.is_leaf()) return 0;
    page = node.pointer(level.entry);
  }
}

// The first entry of the next leaf that has one; `moved` false at the end of the tree.
uint16_t TreeEdit::NextLeaf(bool& moved) {
  moved = false;
  for (;;) {
    size_t depth = path_.size() - 1;
    while (depth > 0 && path_[depth - 1].entry >= view(path_[depth - 1]).key_count()) --depth;
    if (depth == 0) return 0;
    path_.erase(path_.begin() + static_cast<long>(depth), path_.end());
    ++path_.back().entry;
    uint32_t page = view(path_.back()).pointer(path_.back().entry);
    for (;;) {
      if (const uint16_t failure = Enter(page)) return failure;
      if (view(path_.back()).is_leaf()) break;
      page = view(path_.back()).pointer(0);
    }
    if (view(path_.back()).key_count() > 0) {
      moved = true;
      return 0;
    }
  }
}

uint16_t TreeEdit::Write(uint32_t page, const uint8_t* node) {
  if (const uint16_t failure = WriteIndexBlock(index_, page, node, kBlockSize)) {
    SetError(failure, "Error writing index file:  " + index_.name + " [SeekAndWrite]");
    return failure;
  }
  return 0;
}

uint16_t TreeEdit::WriteAnchor() {
  change_.anchor_changed = true;
  const uint8_t* anchor = index_.anchors[tag_.number - 1].data();
  if (const uint16_t failure = WriteIndexBlock(index_, tag_.header_page, anchor, kAnchorSize)) {
    SetError(failure, "Error writing index file:  " + index_.name + " [WriteAnchor]");
    return failure;
  }
  return 0;
}

// A block at the end of the file; the header's page counter names the page after it.
uint16_t TreeEdit::NewPage(uint32_t& page) {
  // Writing past the end may map the file afresh elsewhere: the path stops reading from the map.
  for (Level& level : path_) Own(level);
  // Mapped, the file is ours alone: its length is the one we gave it.
  uint64_t size = 0;
  if (index_.view.data() == nullptr) {
    if (const uint16_t failure = index_.file.Size(&size)) return failure;
  }
  size = std::max(std::max(size, index_.size), uint64_t{kHeaderSize});
  page = static_cast<uint32_t>((size + kPageSize - 1) / kPageSize);
  index_.size = PageOffset(page);
  Put32(index_.header.data() + kPageCounter, page + kPagesPerBlock);
  index_.header_changed = change_.header_changed = true;
  return 0;
}

// Stores `new_entry` (pointer and key, one entry length) at `position` of the node at `depth`,
// splitting it, and its parents in turn, when it is full.
uint16_t TreeEdit::InsertAt(size_t depth, uint16_t position, const uint8_t* new_entry) {
  Level& level = path_[depth];
  const uint16_t k = view(level).key_count();
  const bool leaf = view(level).is_leaf();
  if (k < (leaf ? tag_.max_keys : BranchKeyLimit(tag_.max_keys))) {
    std::memmove(entry(level, position + 1), entry(level, position), size_t{k + 1u - position} * length_);
    std::memcpy(entry(level, position), new_entry, length_);
    SetKeyCount(Own(level), static_cast<uint16_t>(k + 1));
    return Write(level);
  }
  // All k + 2 entries (the last one only a pointer) side by side, then cut in two.
  std::vector<uint8_t> all(size_t{k + 2u} * length_);
  std::memcpy(all.data(), entry(level, 0), size_t{position} * length_);
  std::memcpy(all.data() + size_t{position} * length_, new_entry, length_);
  std::memcpy(all.data() + size_t{position + 1u} * length_, entry(level, position),
              size_t{k + 1u - position} * length_);
  const uint16_t kept = static_cast<uint16_t>(k - k / 2);
  const uint16_t left = static_cast<uint16_t>(kept + (position < kept ? 1 : 0));
  const uint16_t total = static_cast<uint16_t>(k + 2);
  // A leaf's left half keeps `left` keys and a zero final pointer; a branch's left half makes its
  // last entry's pointer the final one. Either way that entry's key is the separator above.
  std::vector<uint8_t> separator(all.begin() + (left - 1) * length_, all.begin() + left * length_);
  uint32_t right_page = 0;
  if (const uint16_t failure = NewPage(right_page)) return failure;
  std::array<uint8_t, kNodeBuffer> right{};
  std::memcpy(right.data() + kNodeEntries, all.data() + size_t{left} * length_, static_cast<size_t>(total - left) * length_);
  SetKeyCount(right.data(), static_cast<uint16_t>(total - left - 1));
  ClearNode(Own(level));
  if (leaf) {
    std::memcpy(entry(level, 0), all.data(), size_t{left} * length_);
    SetKeyCount(Own(level), left);
  } else {
    std::memcpy(entry(level, 0), all.data(), size_t{left} * length_);
    std::memset(entry(level, left - 1) + kPointerSize, 0, length_ - kPointerSize);
    SetKeyCount(Own(level), static_cast<uint16_t>(left - 1));
  }
  if (const uint16_t failure = Write(right_page, right.data())) return failure;
  if (const uint16_t failure = Write(level)) return failure;

  std::vector<uint8_t> up(length_);
  if (depth == 0) {
    uint32_t root_page = 0;
    if (const uint16_t failure = NewPage(root_page)) return failure;
    std::array<uint8_t, kBlockSize> root{};
    Put32(separator.data(), level.page);
    std::memcpy(root.data() + kNodeEntries, separator.data(), length_);
    PutPointer(root.data(), length_, 1, right_page);
    SetKeyCount(root.data(), 1);
    if (const uint16_t failure = Write(root_page, root.data())) return failure;
    tag_.root_page = root_page;
    SetAnchorRootPage(index_.anchors[tag_.number - 1].data(), root_page);
    return WriteAnchor();
  }
  // The parent's entry for this node takes its new highest key; the new node follows with the
  // key the entry held (or none when it was the final pointer).
  Level& parent = path_[depth - 1];
  const uint16_t at = parent.entry;
  std::memcpy(up.data(), entry(parent, at), length_);
  Put32(up.data(), right_page);
  std::memcpy(entry(parent, at) + kPointerSize, separator.data() + kPointerSize, length_ - kPointerSize);
  return InsertAt(depth - 1, static_cast<uint16_t>(at + 1), up.data());
}

uint16_t TreeEdit::Insert(const uint8_t* key, uint32_t record, bool& inserted) {
  inserted = false;
  if (tag_.max_keys < kFewestKeysToSplit) {
    return Fail(code::kCorruptedIndex, "entries of " + std::to_string(length_) + " bytes, a node holds only " +
                                           std::to_string(tag_.max_keys));
  }
  if (const uint16_t failure = Descend(key)) return failure;
  if (tag_.unique) {
    const Level& leaf = path_.back();
    if (leaf.entry < view(leaf).key_count()) {
      if (compare_(view(leaf).key(leaf.entry), key, tag_.key_length) == 0) return 0;
    } else {
      // The equal key may open the next leaf when this leaf ends below it.
      std::vector<Level> kept = path_;
      bool on_entry = false;
      if (const uint16_t failure = NextLeaf(on_entry)) return failure;
      if (on_entry && compare_(view(path_.back()).key(path_.back().entry), key, tag_.key_length) == 0) return 0;
      path_ = std::move(kept);
    }
  }
  std::array<uint8_t, kNodeKeySpace> new_entry;
  std::memset(new_entry.data(), 0, length_);
  Put32(new_entry.data(), record);
  std::memcpy(new_entry.data() + kPointerSize, key, tag_.key_length);
  const size_t leaf = path_.size() - 1;
  if (const uint16_t failure = InsertAt(leaf, path_[leaf].entry, new_entry.data())) return failure;
  inserted = true;
  return 0;
}

// The node at `depth` loses the entry that leads to the child below it.
uint16_t TreeEdit::RemoveChild(size_t depth) {
  Level& level = path_[depth];
  const uint16_t k = view(level).key_count();
  const uint16_t at = level.entry;
  if (k == 0) {
    // A branch over a single child, as a damaged file may hold one, empties with that child.
    if (depth == 0) {
      // The tree is empty now; its emptied leaf is the root.
      uint8_t* anchor = index_.anchors[tag_.number - 1].data();
      tag_.root_page = path_[1].page;
      SetAnchorRootPage(anchor, tag_.root_page);
      if (tag_.has_for) {
        tag_.for_has_keys = false;
        SetAnchorForHasKeys(anchor, false);
      }
      return WriteAnchor();
    }
    ClearNode(Own(level));
    if (const uint16_t failure = Write(level)) return failure;
    return RemoveChild(depth - 1);
  }
  if (at < k) {
    std::memmove(entry(level, at), entry(level, at + 1), static_cast<size_t>(k - at) * length_);
    std::memset(entry(level, k), 0, length_);
  } else {
    // The last keyed entry's pointer becomes the final one.
    std::memset(entry(level, k), 0, length_);
    std::memset(entry(level, k - 1) + kPointerSize, 0, length_ - kPointerSize);
  }
  SetKeyCount(Own(level), static_cast<uint16_t>(k - 1));
  if (k - 1 > 0) return Write(level);
  // A single child is left: it takes this branch's place.
  const uint32_t child = view(level).pointer(0);
  if (const uint16_t failure = Write(level)) return failure;
  if (depth == 0) {
    tag_.root_page = child;
    SetAnchorRootPage(index_.anchors[tag_.number - 1].data(), child);
    return WriteAnchor();
  }
  Level& parent = path_[depth - 1];
  Put32(entry(parent, parent.entry), child);
  return Write(parent);
}

uint16_t TreeEdit::Remove(const uint8_t* key, uint32_t record, RemoveResult& result) {
  result = RemoveResult::kKeyAbsent;
  if (const uint16_t failure = Descend(key)) return failure;
  for (;;) {
    Level& leaf = path_.back();
    if (leaf.entry >= view(leaf).key_count()) {
      bool moved = false;
      if (const uint16_t failure = NextLeaf(moved)) return failure;
      if (!moved) return 0;
      continue;
    }
    if (compare_(view(leaf).key(leaf.entry), key, tag_.key_length) != 0) return 0;
    if (view(leaf).pointer(leaf.entry) == record) break;
    result = RemoveResult::kRecordAbsent;
    ++leaf.entry;
  }
  result = RemoveResult::kRemoved;
  const size_t depth = path_.size() - 1;
  Level& leaf = path_[depth];
  const uint16_t k = view(leaf).key_count();
  const uint16_t at = leaf.entry;
  if (k == 1 && depth > 0) {
    ClearNode(Own(leaf));
    if (const uint16_t failure = Write(leaf)) return failure;
    return RemoveChild(depth - 1);
  }
  std::memmove(entry(leaf, at), entry(leaf, at + 1), static_cast<size_t>(k - at) * length_);
  std::memset(entry(leaf, k), 0, length_);
  SetKeyCount(Own(leaf), static_cast<uint16_t>(k - 1));
  if (const uint16_t failure = Write(leaf)) return failure;
  if (depth == 0) {
    if (k == 1 && tag_.has_for) {
      tag_.for_has_keys = false;
      SetAnchorForHasKeys(index_.anchors[tag_.number - 1].data(), false);
      return WriteAnchor();
    }
    return 0;
  }
  if (at != k - 1) return 0;
  // The leaf's highest key changed: the first parent that holds a key for it takes the new one.
  const uint8_t* last = view(leaf).key(static_cast<uint16_t>(k - 2));
  for (size_t d = depth; d-- > 0;) {
    Level& parent = path_[d];
    if (parent.entry < view(parent).key_count()) {
      std::memcpy(entry(parent, parent.entry) + kPointerSize, last, tag_.key_length);
      return Write(parent);
    }
  }
  return 0;
}

}  // namespace

uint16_t LoadNode(IndexFile& index, const TagHeader& tag, uint32_t page, uint8_t* node, Fault& fault) {
  fault = {};
  if (const uint8_t* cached = CachedNode(index, page)) {
    std::memcpy(node, cached, kBlockSize);
    return 0;
  }
  if (const uint16_t failure = ReadIndexBlock(index, page, node, fault)) return failure;
  fault = CheckNode(node, tag, page);
  if (fault) return fault.code;
  TrimNodeCache(index);
  KeepNode(index, page, node);
  return 0;
}

uint16_t InsertEntry(IndexFile& index, TagHeader& tag, const uint8_t* key, uint32_t record,
                     bool& inserted, TagChange& change) {
  return TreeEdit(index, tag, change).Insert(key, record, inserted);
}

uint16_t RemoveEntry(IndexFile& index, TagHeader& tag, const uint8_t* key, uint32_t record,
                     RemoveResult& result, TagChange& change) {
  return TreeEdit(index, tag, change).Remove(key, record, result);
}

}  // namespace sorvel::mdx
