// mdx_read: the checks that stand between the bytes of an index file and every pointer followed.
#include "index/mdx_read.h"

#include <algorithm>
#include <span>

namespace sorvel::mdx {
namespace {

// Decodes the file header, tag table, tag headers and nodes from raw bytes and answers a value out
// of range with a Fault. CheckFileHeader comes first, because it bounds the tag count and header
// pages that later calls work with. ReadTagHeader then turns one anchor into a TagHeader,
// CheckNode holds a node against that tag's node_capacity, and LowerBound searches a node that has
// passed. No state is kept between calls.
constexpr uint16_t kCorrupted = 222;
constexpr uint16_t kOtherVersion = 223;

Fault Damaged(std::string reason) { return Fault{kCorrupted, std::move(reason)}; }

std::string TextAt(const uint8_t* at, size_t size) {
  return StrFromZ(std::span(reinterpret_cast<const char*>(at), size), size);
}

// Character keys may have any length within their range; every other type has one fixed length.
bool KeyLengthFits(char type, uint16_t length) {
  return type == kCharKeyType ? length >= kMinCharKeyLength && length <= kMaxCharKeyLength
                              : length == KeyLengthFor(type, 0);
}

}  // namespace

bool BlockInFile(uint32_t page, uint64_t file_size) {
  return page >= kHeaderPages && PageOffset(page) + kBlockSize <= file_size;
}

Fault CheckFileHeader(const uint8_t* header, uint64_t file_size) {
  // Tested before the sizes, so that a file of another version is reported with code 223 and not
  // as damaged.
  if (header[kVersionByte] != kVersion) {
    return Fault{kOtherVersion, "version " + std::to_string(header[kVersionByte])};
  }
  if (Get16(header + kPagesPerBlockField) != kPagesPerBlock ||
      Get16(header + kBlockSizeField) != kBlockSize) {
    return Damaged("block size " + std::to_string(Get16(header + kBlockSizeField)));
  }
  if (Get16(header + kEntrySizeField) != kTagEntrySize) {
    return Damaged("tag table entry size " + std::to_string(Get16(header + kEntrySizeField)));
  }
  // The count is a single byte and can say up to 255, while the table ends at kMaxTags; the loop
  // below relies on this bound.
  if (TagCount(header) > kMaxTags) {
    return Damaged(std::to_string(TagCount(header)) + " tags");
  }
  for (int tag = 1; tag <= TagCount(header); ++tag) {
    if (!BlockInFile(TagHeaderPage(header, tag), file_size)) {
      Fault fault = Damaged("tag " + std::to_string(tag) + " header page " +
                            std::to_string(TagHeaderPage(header, tag)) + " outside the file");
      fault.tag = tag;
      return fault;
    }
  }
  return {};
}

int TagCount(const uint8_t* header) { return header[kTagCountByte]; }

uint32_t TagHeaderPage(const uint8_t* header, int tag) {
  return Get32(header + TagEntryOffset(tag) + kEntryHeaderPage);
}

std::string TagNameOf(const uint8_t* header, int tag) {
  return TextAt(header + TagEntryOffset(tag) + kEntryName, kTagNameLimit);
}

// Blocks are two pages long, so two of them overlap when their first pages differ by at most one.
// For a header at page 10, pages 9, 10 and 11 return its tag, while 8 and 12 do not.
int TagWhoseHeaderOverlaps(const uint8_t* header, uint32_t page) {
  for (int tag = 1; tag <= std::min(TagCount(header), kMaxTags); ++tag) {
    const uint32_t header_page = TagHeaderPage(header, tag);
    if (page + 1 >= header_page && page <= header_page + 1) return tag;
  }
  return 0;
}

uint32_t AnchorRootPage(const uint8_t* anchor) { return Get32(anchor + kAnchorRootPage); }
bool AnchorForHasKeys(const uint8_t* anchor) { return anchor[kAnchorForHasKeys] != 0; }

// Fills `out` before checking it, so a refused tag still carries its name and stored values; they
// count as checked only when the returned Fault has no code.
Fault ReadTagHeader(const uint8_t* header, int tag, const uint8_t* anchor, uint64_t file_size,
                    TagHeader& out) {
  const std::string which = "tag " + std::to_string(tag);
  out = TagHeader{};
  out.number = tag;
  out.name = TagNameOf(header, tag);
  out.header_page = TagHeaderPage(header, tag);
  out.root_page = AnchorRootPage(anchor);
  out.key_type = static_cast<char>(anchor[kAnchorKeyType]);
  out.key_length = Get16(anchor + kAnchorKeyLength);
  out.entry_length = Get16(anchor + kAnchorEntryLength);
  out.max_keys = Get16(anchor + kAnchorMaxKeys);
  out.node_capacity = MaxKeysFor(out.entry_length);
  out.descending = (anchor[kAnchorKeyFormat] & kFormatDescending) != 0;
  out.unique = anchor[kAnchorUnique] != 0 || (anchor[kAnchorKeyFormat] & kFormatUnique) != 0;
  out.expression = TextAt(anchor + kAnchorExpression, kExpressionLimit);
  out.has_for = anchor[kAnchorHasFor] != 0;
  out.for_has_keys = AnchorForHasKeys(anchor);
  out.for_condition = TextAt(anchor + kAnchorForCondition, kExpressionLimit);

  if (!IsKeyType(out.key_type)) return Damaged(which + " key type " + std::to_string(anchor[kAnchorKeyType]));
  if (!KeyLengthFits(out.key_type, out.key_length)) {
    return Damaged(which + " key length " + std::to_string(out.key_length));
  }
  // An entry must hold its pointer and whole key, or key() would reach into the next entry: a
  // 10-byte key after a 4-byte pointer needs at least 14.
  if (out.entry_length < kPointerSize + out.key_length || out.entry_length > kNodeKeySpace) {
    return Damaged(which + " entry length " + std::to_string(out.entry_length));
  }
  if (out.max_keys == 0) return Damaged(which + " maximum keys 0");
  // Some writers store one more than a node holds (127 for 8-byte entries); such a tag is read
  // and kept with the layout's maximum, and a node holding more is refused when it is read.
  out.max_keys = std::min(out.max_keys, out.node_capacity);
  if (!BlockInFile(out.root_page, file_size)) {
    return Damaged(which + " root page " + std::to_string(out.root_page) + " outside the file");
  }
  // The tag's own header counts too, so a root page pointing back at it is refused.
  if (const int owner = TagWhoseHeaderOverlaps(header, out.root_page)) {
    return Damaged(which + " root page " + std::to_string(out.root_page) + " lies on the header of tag " +
                   std::to_string(owner));
  }
  return {};
}

// Measured against node_capacity, not max_keys: a node fuller than its tag's stored maximum is
// still accepted as long as the layout can hold it.
Fault CheckNode(const uint8_t* node, const TagHeader& tag, uint32_t page) {
  const uint16_t count = Get16(node + kNodeKeyCount);
  if (count > tag.node_capacity) {
    return Damaged("node " + std::to_string(page) + " holds " + std::to_string(count) +
                   " keys, more than its " + std::to_string(tag.node_capacity));
  }
  return {};
}

uint16_t LowerBound(const NodeView& node, const uint8_t* key, KeyCompare compare,
                    uint16_t key_length) {
  uint16_t low = 0;
  uint16_t high = node.key_count();
  // Entries before `low` are below the key and those from `high` on are not. Equal keys move
  // `high`, so the first of them wins: for 10, 20, 20, 30 and key 20, `high` goes 4, 2, 1, then
  // `low` becomes 1, the result.
  while (low < high) {
    const uint16_t middle = static_cast<uint16_t>(low + (high - low) / 2);
    if (compare(node.key(middle), key, key_length) < 0) {
      low = static_cast<uint16_t>(middle + 1);
    } else {
      high = middle;
    }
  }
  return low;
}

}  // namespace sorvel::mdx
