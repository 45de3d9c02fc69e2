// mdx_file: opening an index file and reading its blocks, checked.
#include "index/mdx_file.h"

#include <algorithm>
#include <cstring>

#include "engine/svcommon.h"

namespace sorvel::mdx {
namespace {

// A view reaches twice as far as the file, so that a growing index is mapped afresh only now and
// then; a small file gets this much.
constexpr uint64_t kSmallestView = uint64_t{64} << 10;

// A 100 KiB file gets a view of 200 KiB, a 10 KiB file one of 64 KiB.
uint64_t ViewLength(uint64_t file_end) { return std::max(2 * file_end, kSmallestView); }

// The map serves a read only when all of it lies within `mapped`; otherwise the whole read goes to
// the file. A read that ends early counts as a disk read error, so a partly filled buffer is never
// reported as success.
uint16_t ReadExactly(IndexFile& index, uint64_t offset, uint8_t* buffer, size_t length) {
  if (offset + length <= index.mapped) {
    std::memcpy(buffer, index.view.data() + offset, length);
    return 0;
  }
  size_t received = 0;
  const uint16_t failure = index.file.ReadAt(offset, buffer, length, &received);
  if (failure != 0) return failure;
  return received == length ? 0 : code::kDiskReadError;
}

// The file now reaches at least `end`; the view is mapped afresh when it is too short.
void Cover(IndexFile& index, uint64_t end) {
  if (end > index.view.size() && index.view.Map(index.file, ViewLength(end), true) != 0) {
    // With nothing counted as mapped, reads and writes fall back to the file.
    index.mapped = 0;
    return;
  }
  index.mapped = std::max(index.mapped, end);
}

uint16_t WriteBytes(IndexFile& index, uint64_t offset, const uint8_t* bytes, size_t length) {
  if (offset + length <= index.mapped) {
    std::memcpy(index.view.writable_data() + offset, bytes, length);
    return index.view.Written(offset, length);
  }
  // The file has to reach these bytes before the map may be touched there, so Cover raises
  // `mapped` only after this write has succeeded.
  if (const uint16_t failure = index.file.WriteAt(offset, bytes, length)) return failure;
  if (index.view.data()) Cover(index, offset + length);
  return 0;
}

// A block's latest image among the held writes; null when none is held.
const uint8_t* HeldNode(const IndexFile& index, uint32_t page) { return index.held_nodes.find(page); }

// Header and anchor are appended together, and only once the header has passed its checks, so both
// vectors keep tag n at n - 1. A failed read of the anchor is reported as a corrupted index,
// whatever code the file layer gave.
uint16_t ReadTag(IndexFile& index, int tag, Fault& fault) {
  std::array<uint8_t, kAnchorSize> anchor{};
  const uint32_t page = TagHeaderPage(index.header.data(), tag);
  if (ReadExactly(index, PageOffset(page), anchor.data(), anchor.size()) != 0) {
    fault = Fault{code::kCorruptedIndex, "tag " + std::to_string(tag) + " header short", tag};
    return fault.code;
  }
  auto header = std::make_unique<TagHeader>();
  fault = ReadTagHeader(index.header.data(), tag, anchor.data(), index.size, *header);
  fault.tag = tag;
  if (fault) return fault.code;
  index.tags.push_back(std::move(header));
  index.anchors.push_back(anchor);
  return 0;
}

// The file open, its header read and checked.
uint16_t OpenFileHeader(const std::string& name, uint8_t mode, IndexFile& index, Fault& fault) {
  index = IndexFile{};
  index.name = name;
  // Stays empty when Open or Size fails; then the returned code alone tells what happened.
  fault = {};
  if (const uint16_t failure = index.file.Open(name, mode)) return failure;
  if (const uint16_t failure = index.file.Size(&index.size)) return failure;
  if (index.size < kMinFileSize) {
    fault = Fault{code::kCorruptedIndex, std::to_string(index.size) + " bytes"};
    return fault.code;
  }
  if (ReadExactly(index, 0, index.header.data(), kHeaderSize) != 0) {
    fault = Fault{code::kCorruptedIndex, "header short"};
    return fault.code;
  }
  fault = CheckFileHeader(index.header.data(), index.size);
  return fault.code;
}

}  // namespace

uint16_t ReadTagDefinitions(const std::string& name, std::vector<TagHeader>& tags, Fault& fault) {
  tags.clear();
  IndexFile index;
  if (const uint16_t failure = OpenFileHeader(name, kAccessRead | kShareDenyNone, index, fault)) return failure;
  for (int tag = 1; tag <= TagCount(index.header.data()); ++tag) {
    std::array<uint8_t, kAnchorSize> anchor{};
    TagHeader header;
    if (ReadExactly(index, PageOffset(TagHeaderPage(index.header.data(), tag)), anchor.data(), anchor.size()) != 0) {
      // A tag whose header can't be read is left out, so a position in `tags` need not match the
      // tag's number.
      continue;
    }
    // Whatever is wrong with the tree, the definition is what a new build needs.
    ReadTagHeader(index.header.data(), tag, anchor.data(), index.size, header);
    tags.push_back(std::move(header));
  }
  return 0;
}

// Tags are read in table order, which ReadTag's appending relies on; the first one that fails ends
// the opening.
uint16_t OpenIndexFile(const std::string& name, uint8_t mode, IndexFile& index, Fault& fault) {
  if (const uint16_t failure = OpenFileHeader(name, mode, index, fault)) return failure;
  for (int tag = 1; tag <= TagCount(index.header.data()); ++tag) {
    if (const uint16_t failure = ReadTag(index, tag, fault)) return failure;
  }
  return 0;
}

void MapForExclusiveUse(IndexFile& index) {
  // Only the file's present length counts as mapped, though the view is longer. If the map fails,
  // `mapped` keeps its value, 0 after opening, and blocks go through the file.
  if (index.view.Map(index.file, ViewLength(index.size), true) == 0) index.mapped = index.size;
}

const uint8_t* MappedBlock(const IndexFile& index, uint32_t page) {
  // A held image is newer than the bytes in the map, so it is looked for first.
  if (const uint8_t* held = HeldNode(index, page)) return held;
  if (!BlockInFile(page, index.size) || PageOffset(page) + kBlockSize > index.mapped) return nullptr;
  return index.view.data() + PageOffset(page);
}

uint16_t ReadIndexBlock(IndexFile& index, uint32_t page, uint8_t* block, Fault& fault) {
  fault = {};
  if (!BlockInFile(page, index.size)) {
    // While writes are held the file's length is what this program made it, held writes too.
    uint64_t size = 0;
    // If the size can't be read, the last one seen stands and the page is refused.
    if (index.held_writes.empty() && index.file.Size(&size) == 0) index.size = size;
    if (!BlockInFile(page, index.size)) {
      fault = Fault{code::kCorruptedIndex, "node page " + std::to_string(page) + " outside the file"};
      return fault.code;
    }
  }
  const uint8_t* held = HeldNode(index, page);
  if (held) std::memcpy(block, held, kBlockSize);
  const uint16_t failure = held ? 0 : ReadExactly(index, PageOffset(page), block, kBlockSize);
  // These two bytes are a marker for use in memory; whatever was stored there, the node starts out
  // as unchanged.
  if (failure == 0) block[kNodeChanged] = block[kNodeChanged + 1] = 0;
  return failure;
}

// Only the root page and the FOR flag are taken over; the rest of each definition stays as it was
// opened. A failure at one tag leaves the later tags with their old values.
uint16_t ReadAnchors(IndexFile& index, Fault& fault) {
  fault = {};
  uint64_t size = 0;
  if (index.file.Size(&size) == 0) index.size = size;
  for (size_t n = 0; n < index.tags.size(); ++n) {
    TagHeader& tag = *index.tags[n];
    std::array<uint8_t, kAnchorSize>& anchor = index.anchors[n];
    if (const uint16_t failure =
            ReadExactly(index, PageOffset(tag.header_page), anchor.data(), anchor.size())) {
      return failure;
    }
    tag.root_page = AnchorRootPage(anchor.data());
    tag.for_has_keys = AnchorForHasKeys(anchor.data());
    if (!BlockInFile(tag.root_page, index.size)) {
      fault = Fault{code::kCorruptedIndex, "tag " + std::to_string(tag.number) + " root page " +
                                               std::to_string(tag.root_page) + " outside the file"};
      return fault.code;
    }
  }
  return 0;
}

const uint8_t* CachedNode(const IndexFile& index, uint32_t page) {
  if (const auto found = index.branches.find(page); found != index.branches.end()) return found->second.data();
  const auto found = index.leaves.find(page);
  return found == index.leaves.end() ? nullptr : found->second.data();
}

const uint8_t* KeepNode(IndexFile& index, uint32_t page, const uint8_t* block) {
  // A full cache refuses even a page it already holds. It is not cleared here, because an edit may
  // still be working from kept copies.
  if (index.branches.size() >= kNodeCacheLimit) return nullptr;
  // The page moves over from the leaves, so `block` must not be the cached leaf copy itself, which
  // this frees.
  index.leaves.erase(page);
  auto& kept = index.branches[page];
  std::copy(block, block + kBlockSize, kept.begin());
  return kept.data();
}

void TrimNodeCache(IndexFile& index) {
  if (index.branches.size() >= kNodeCacheLimit) index.branches.clear();
}

void KeepReadLeaf(IndexFile& index, uint32_t page, const uint8_t* block) {
  if (index.view.data() != nullptr) return;
  // The limit comes to 24576 leaves; clearing ends the life of every leaf pointer CachedNode has
  // handed out.
  if (index.leaves.size() >= kLeafCacheLimit) index.leaves.clear();
  std::copy(block, block + kBlockSize, index.leaves[page].begin());
}

uint16_t WriteIndexBlock(IndexFile& index, uint32_t page, const uint8_t* block, size_t length) {
  // A whole block overwrites the cached copy in place, so pointers to it stay valid. A write of
  // another length drops the copy, and the next read fetches the block anew.
  for (auto* cache : {&index.branches, &index.leaves}) {
    const auto found = cache->find(page);
    if (found == cache->end()) continue;
    if (length == kBlockSize) {
      std::copy(block, block + kBlockSize, found->second.begin());
    } else {
      cache->erase(found);
    }
  }
  uint16_t failure = 0;
  // A block past the end goes there at once: nothing on disk points at it before the writes
  // held behind the records do.
  const bool inside = PageOffset(page) + length <= index.mapped;
  if (inside && (index.hold_writes || !index.held_writes.empty())) {
    // The header is two blocks long; it is held a block at a time.
    for (size_t done = 0; done < length; done += kBlockSize) {
      // A 2048-byte header at page 0 becomes two pieces, at pages 0 and 2; a 983-byte anchor stays
      // one piece.
      const size_t piece = std::min<size_t>(length - done, kBlockSize);
      const uint32_t at = page + static_cast<uint32_t>(done / kPageSize);
      const size_t held = index.held_writes.size();
      // Buffers from earlier rounds are used again and one is added only when they run out. Each
      // is its own allocation, so growing `held_bytes` moves no image that `held_writes` or
      // `held_nodes` points to.
      if (held == index.held_bytes.size()) index.held_bytes.push_back(std::make_unique<std::array<uint8_t, kBlockSize>>());
      uint8_t* copy = index.held_bytes[held]->data();
      std::copy(block + done, block + done + piece, copy);
      index.held_writes.push_back({PageOffset(at), piece, copy});
      // Part of a block (an anchor) is never read as a node; the map shows the rest of it.
      index.held_nodes.put(at, piece == kBlockSize ? copy : nullptr);
    }
  } else {
    failure = WriteBytes(index, PageOffset(page), block, length);
  }
  // The size grows only after a successful write, so a block that failed to reach the file is not
  // counted as inside it.
  if (failure == 0 && PageOffset(page) + length > index.size) index.size = PageOffset(page) + length;
  return failure;
}

uint16_t WriteHeldIndexBlocks(IndexFile& index) {
  uint16_t failure = 0;
  for (const IndexFile::HeldWrite& write : index.held_writes) {
    // Calls WriteBytes directly, since WriteIndexBlock would hold the blocks again. Going in order
    // leaves the later of two writes to one block in the file; after the first failure the rest
    // are skipped.
    if (failure == 0) failure = WriteBytes(index, write.offset, write.bytes, write.length);
  }
  index.held_writes.clear();
  // The next held writes reuse the buffers these entries point to, so the lookup has to be emptied
  // along with the list.
  index.held_nodes.clear();
  return failure;
}

}  // namespace sorvel::mdx
