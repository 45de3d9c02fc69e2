// mdx_read: checks and reads the blocks of an index file (layout in mdx_format.h). Every field that
// decides where a later read goes, or how far it reaches, is checked here first, so a damaged or
// foreign file is refused with a reason instead of being followed outside a block or the file.
#pragma once

#include <cstdint>
#include <string>

#include "index/SvNdxLow.h"
#include "index/mdx_format.h"

namespace sorvel::mdx {

// Why a file or block is refused: the library's code (222 damaged, 223 another version) and a
// short reason for the message. No code means sound.
struct Fault {
  uint16_t code = 0;
  std::string reason;
  int tag = 0;  // the tag whose header is at fault; 0 for the file or a node
  explicit operator bool() const { return code != 0; }
};

// A tag as its table entry and anchor describe it, checked.
struct TagHeader {
  int number = 0;  // position in the tag table, 1 to 47
  std::string name;
  uint32_t header_page = 0;
  uint32_t root_page = 0;
  char key_type = kCharKeyType;
  uint16_t key_length = 0;
  uint16_t entry_length = 0;
  uint16_t max_keys = 0;       // as stored, at most node_capacity; what insertion honours
  uint16_t node_capacity = 0;  // the most keys a node of this entry length can hold
  bool descending = false;
  bool unique = false;
  bool has_for = false;
  bool for_has_keys = false;
  std::string expression;
  std::string for_condition;
};

// The whole block at `page` lies past the file header and inside a file of `file_size` bytes.
bool BlockInFile(uint32_t page, uint64_t file_size);

Fault CheckFileHeader(const uint8_t* header, uint64_t file_size);
int TagCount(const uint8_t* header);  // as stored; CheckFileHeader bounds it
uint32_t TagHeaderPage(const uint8_t* header, int tag);
std::string TagNameOf(const uint8_t* header, int tag);
// Reads tag `tag` from the header and its anchor (kAnchorSize bytes).
Fault ReadTagHeader(const uint8_t* header, int tag, const uint8_t* anchor, uint64_t file_size,
                    TagHeader& out);
// The tag whose header block shares a page with the block at `page`, or 0: such a page is never a
// node, whatever a damaged pointer says.
int TagWhoseHeaderOverlaps(const uint8_t* header, uint32_t page);
// The anchor fields that change while a tag is open.
uint32_t AnchorRootPage(const uint8_t* anchor);
bool AnchorForHasKeys(const uint8_t* anchor);

// A node whose key count has passed CheckNode: entries 0 to k-1 have keys, entry k only a pointer.
class NodeView {
 public:
  NodeView(const uint8_t* node, uint16_t entry_length) : node_(node), entry_length_(entry_length) {}
  uint16_t key_count() const { return Get16(node_ + kNodeKeyCount); }
  uint32_t pointer(uint16_t entry) const { return Get32(entry_at(entry)); }
  const uint8_t* key(uint16_t entry) const { return entry_at(entry) + kPointerSize; }
  bool is_leaf() const { return pointer(key_count()) == 0; }

 private:
  const uint8_t* entry_at(uint16_t entry) const {
    return node_ + kNodeEntries + size_t{entry} * entry_length_;
  }
  const uint8_t* node_;
  uint16_t entry_length_;
};

Fault CheckNode(const uint8_t* node, const TagHeader& tag, uint32_t page);

// The first entry of the node whose key is not below `key` in the tag's order: k when every key
// is below it. A binary search, so a node is never scanned.
uint16_t LowerBound(const NodeView& node, const uint8_t* key, KeyCompare compare,
                    uint16_t key_length);

}  // namespace sorvel::mdx
