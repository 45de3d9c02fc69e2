// mdx_file: an open index file as the index module holds it: the file, the image of its header,
// the checked headers of its tags, and in exclusive use the writes held behind the table's
// records. Every block read goes through ReadIndexBlock, which never reads outside the file or
// hands out a node that would lead a reader outside its block.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/file_io.h"
#include "index/mdx_read.h"

namespace sorvel::mdx {

// The latest image of each block among the held writes, by page: open addressing over a table
// far larger than the writes held, so that a lookup costs a probe or two and nothing allocates.
class HeldNodes {
 public:
  const uint8_t* find(uint32_t page) const {
    if (used_ == 0) return nullptr;
    for (size_t at = Slot(page);; at = (at + 1) & kMask) {
      if (slots_[at].page == page) return slots_[at].bytes;
      if (slots_[at].page == 0) return nullptr;
    }
  }
  // Null marks a block whose latest write was a part of it, never to be read as a node.
  void put(uint32_t page, const uint8_t* bytes) {
    if (page < kHeaderPages) return;  // the file header's, never a node's
    if (slots_.empty()) slots_.resize(kSlots);
    for (size_t at = Slot(page);; at = (at + 1) & kMask) {
      if (slots_[at].page == page) {
        slots_[at].bytes = bytes;
        return;
      }
      if (slots_[at].page == 0) {
        slots_[at] = {page, bytes};
        ++used_;
        return;
      }
    }
  }
  bool full() const { return used_ >= kSlots / 2; }
  void clear() {
    if (used_ != 0) std::fill(slots_.begin(), slots_.end(), Entry{});
    used_ = 0;
  }

 private:
  struct Entry {
    uint32_t page = 0;  // free
    const uint8_t* bytes = nullptr;
  };
  static constexpr size_t kSlots = 4096;
  static constexpr size_t kMask = kSlots - 1;
  static size_t Slot(uint32_t page) { return (page * 2654435761u) & kMask; }
  std::vector<Entry> slots_;
  size_t used_ = 0;
};

struct IndexFile {
  std::string name;
  File file;
  std::array<uint8_t, kHeaderSize> header{};
  bool header_changed = false;
  uint64_t size = 0;  // as last seen; other programs append blocks
  std::vector<std::unique_ptr<TagHeader>> tags;  // tag n at n - 1
  std::vector<std::array<uint8_t, kAnchorSize>> anchors;  // the in-memory anchors, tag n at n - 1
  // Nodes as last read or written: the branches, which every search passes through, and the
  // leaves this program changed while the file is not mapped. Kept until another program
  // changes the file (DropCachedNodes).
  std::unordered_map<uint32_t, std::array<uint8_t, kBlockSize>> branches;
  // While the file is shared, the other leaves read, on the same terms, apart so that many of
  // them never push the branches out.
  std::unordered_map<uint32_t, std::array<uint8_t, kBlockSize>> leaves;
  // While the index is used exclusively, the file mapped read-write with room to grow, so blocks
  // move in and out of the page cache without a system call. The first `mapped` bytes are known
  // to be in the file; the view past them is touched only once a write has put the file there.
  FileView view;
  uint64_t mapped = 0;
  // While `hold_writes` is set (appends in exclusive use), writes inside the file wait here, in
  // the order made, until the table's records they point at are on disk; reads see them
  // (`held_nodes`, a block's latest image). A kill loses both, so no key outlives its record.
  // Blocks that lengthen the file go at once (a full disk is met where it was before), since
  // nothing points at them until held writes do. Once writes are held, every write inside the
  // file joins them, so none overtakes another.
  bool hold_writes = false;
  struct HeldWrite {
    uint64_t offset;
    size_t length;
    const uint8_t* bytes;
  };
  std::vector<HeldWrite> held_writes;
  // The blocks the writes hold, kept for the next run; each stays put while held.
  std::vector<std::unique_ptr<std::array<uint8_t, kBlockSize>>> held_bytes;
  HeldNodes held_nodes;
  // While the file is shared, called before a node is read from it: takes the read protection
  // the read under way put off. False gives up the read quietly (the caller reads again).
  std::function<bool()> protect_reads;
};

// The most writes held; then the table's records and these go to the file.
inline constexpr size_t kHeldWritesLimit = 256;

// The most nodes kept; beyond it the cache starts afresh. A tree of a million keys has a
// few hundred.
inline constexpr size_t kNodeCacheLimit = 4096;

// The most leaves kept apart, 24 MiB: every leaf of a tag of about a million short keys, so
// seeks all over such a tag soon read no node from the file. Beyond it they start afresh. The
// file's own size bounds them sooner.
inline constexpr size_t kLeafCacheLimit = (size_t{24} << 20) / kBlockSize;

const uint8_t* CachedNode(const IndexFile& index, uint32_t page);
// Keeps a copy of the node and returns it; null, keeping nothing, when the cache is full. A kept
// copy stays where it is until the cache is trimmed or dropped, so an edit may work from it.
const uint8_t* KeepNode(IndexFile& index, uint32_t page, const uint8_t* block);
// Starts the cache afresh when it is full; never while anything holds a kept copy.
void TrimNodeCache(IndexFile& index);
// A leaf read while the file is shared (a mapped file needs no copy); never during an edit.
void KeepReadLeaf(IndexFile& index, uint32_t page, const uint8_t* block);
inline void DropCachedNodes(IndexFile& index) {
  index.branches.clear();
  index.leaves.clear();
}

// Opens the file, reads and checks its header and every tag header. 0 or the failure's code:
// the file layer's, 222 for a damaged file, 223 for another version; `fault` tells why.
uint16_t OpenIndexFile(const std::string& name, uint8_t mode, IndexFile& index, Fault& fault);

// The tag definitions of a file whose trees may be damaged, for building it anew: its header must
// be sound, each tag's header only readable.
uint16_t ReadTagDefinitions(const std::string& name, std::vector<TagHeader>& tags, Fault& fault);

// Maps the open file for exclusive use. Without the map (it could not be made) every block goes
// through the descriptor, as it does while the file is shared.
void MapForExclusiveUse(IndexFile& index);

// While the file is mapped for exclusive use, the block at `page` where the map holds it, to be
// read in place; null when it is not mapped or not wholly in the file. The bytes are as stored,
// unchecked: the caller checks the node as it would one it read.
const uint8_t* MappedBlock(const IndexFile& index, uint32_t page);

// Reads the block at `page` into `block` (kBlockSize bytes). A page outside the file, as last
// seen and then as it is now, gives 222 with `fault`; a failed read the file layer's code.
uint16_t ReadIndexBlock(IndexFile& index, uint32_t page, uint8_t* block, Fault& fault);

// Re-reads the anchors of the open tags, after another program changed the file. 0 or the code.
uint16_t ReadAnchors(IndexFile& index, Fault& fault);

// Writes `length` bytes (at most a block) at `page`, into the file's pages at once unless writes
// are held; a cached copy of the block is kept current.
uint16_t WriteIndexBlock(IndexFile& index, uint32_t page, const uint8_t* block, size_t length);

// Writes what is held, in order; the caller has put the table's records on disk first. Nothing
// that points into the map or the held blocks may be kept across it. 0 or the first failure's
// code; what failed is dropped, as a failed write is.
uint16_t WriteHeldIndexBlocks(IndexFile& index);

}  // namespace sorvel::mdx
