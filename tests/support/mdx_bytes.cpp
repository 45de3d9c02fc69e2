/*
 * Builds a dBase MDX index file in memory, with trees made bottom-up from entries already in
 * order. BuildMdx lets PlaceTree append a tag's blocks, then fills in that tag's header and table
 * entry, and links the names last. PlaceMdx runs the same PlaceTree without a buffer, so both
 * number the pages alike. Pages are 512 bytes and blocks 1024, and the file's size stays equal to
 * next_page times 512.
 */
#include "support/mdx_bytes.h"

#include <algorithm>
#include <cstring>

namespace sorvel::test {
namespace {

using Bytes = std::vector<uint8_t>;

void Set16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}
void Set32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Four bytes for the pointer plus the key padded to a multiple of four: key lengths 10 and 12 both
// give 16.
uint16_t EntryLength(uint16_t key_length) {
  return key_length % 4 ? key_length + 8 - key_length % 4 : key_length + 4;
}

// A finished node as its parent needs it: high_key is the last key beneath it and becomes the
// separator.
struct Child {
  uint32_t page;
  std::vector<uint8_t> high_key;
};

// Lays out one tag's tree from page `next_page` on; appends the blocks to `file` when given.
MdxPlacement PlaceTree(const MdxTag& tag, uint32_t& next_page, Bytes* file) {
  const uint16_t entry_length = EntryLength(tag.key_length);
  // The 1012 bytes leave room in a block for the 8 bytes before the entries and a branch's final
  // 4-byte pointer. Entries of 16 bytes give 63 keys. A tag's own keys_per_node must not exceed
  // this capacity.
  const uint16_t capacity = static_cast<uint16_t>(1012 / entry_length);
  const uint16_t per_node = tag.keys_per_node ? tag.keys_per_node : capacity;
  MdxPlacement placement;
  // Growing the file can move its buffer, so a block pointer is valid only until the next call.
  // Without a file the pointer stays null and just the page number advances, by two pages per
  // block.
  auto new_block = [&](uint8_t** block) {
    const uint32_t page = next_page;
    next_page += 2;
    if (file) {
      file->resize(file->size() + 1024, 0);
      *block = file->data() + file->size() - 1024;
    }
    return page;
  };
  auto put_entry = [&](uint8_t* node, size_t i, uint32_t pointer, const std::vector<uint8_t>* key) {
    uint8_t* at = node + 8 + i * entry_length;
    Set32(at, pointer);
    if (key) std::memcpy(at + 4, key->data(), std::min<size_t>(key->size(), tag.key_length));
  };

  uint8_t* header_block = nullptr;  // BuildMdx fills it once the root is known
  placement.header_page = new_block(&header_block);

  // Leaves.
  std::vector<Child> level;
  size_t at = 0;
  // The body runs at least once, so a tag without entries still gets an empty leaf as its root.
  do {
    uint8_t* node = nullptr;
    const uint32_t page = new_block(&node);
    const size_t count = std::min<size_t>(per_node, tag.entries.size() - at);
    if (node) {
      Set16(node, static_cast<uint32_t>(count));
      for (size_t i = 0; i < count; ++i) {
        put_entry(node, i, tag.entries[at + i].record, &tag.entries[at + i].key);
      }
    }
    placement.leaf_pages.push_back(page);
    level.push_back({page, count ? tag.entries[at + count - 1].key : std::vector<uint8_t>{}});
    at += count;
  } while (at < tag.entries.size());
  placement.depth = 1;

  // Branches: up to per_node keys and a rightmost child each.
  while (level.size() > 1) {
    std::vector<Child> upper;
    for (size_t first = 0; first < level.size();) {
      // With two keys per node, five leaves are grouped as 3 and 2, and a further level joins the
      // two branches. A last group of one child becomes a branch with no keys and a single
      // pointer.
      const size_t children = std::min<size_t>(per_node + 1u, level.size() - first);
      uint8_t* node = nullptr;
      const uint32_t page = new_block(&node);
      if (node) {
        Set16(node, static_cast<uint32_t>(children - 1));
        for (size_t i = 0; i + 1 < children; ++i) {
          put_entry(node, i, level[first + i].page, &level[first + i].high_key);
        }
        // The rightmost child has a pointer but no key, and the stored count leaves it out.
        put_entry(node, children - 1, level[first + children - 1].page, nullptr);
      }
      upper.push_back({page, level[first + children - 1].high_key});
      first += children;
    }
    level = std::move(upper);
    ++placement.depth;
  }
  placement.root_page = level.front().page;
  return placement;
}

void PutText(uint8_t* at, const std::string& text, size_t limit) {
  std::memcpy(at, text.data(), std::min(text.size(), limit));
}

void WriteTagHeader(uint8_t* block, const MdxTag& tag, uint32_t root_page) {
  const uint16_t entry_length = EntryLength(tag.key_length);
  Set32(block + 0, root_page);
  block[8] = static_cast<uint8_t>(0x10 | (tag.descending ? 0x08 : 0) | (tag.unique ? 0x40 : 0));
  block[9] = static_cast<uint8_t>(tag.type);
  Set16(block + 12, tag.key_length);
  Set16(block + 14, tag.stored_max_keys ? tag.stored_max_keys : 1012 / entry_length);
  Set16(block + 16, tag.type == 'D' ? 1 : 0);
  Set16(block + 18, entry_length);
  block[23] = tag.unique ? 1 : 0;
  PutText(block + 24, tag.expression, 220);
  if (!tag.for_condition.empty()) {
    block[245] = 1;
    block[246] = tag.entries.empty() ? 0 : 1;
    PutText(block + 762, tag.for_condition, 220);
  }
}

// Links the tag names into a binary search tree: byte 16 leads to smaller names, byte 17 to the
// others, byte 18 back to the parent, and 0 means no link. For TITLE, YEAR, DIRECTOR, entry 1 gets
// 2 in byte 17 and 3 in byte 16. The names must already be in their entries.
void WriteNameThreads(Bytes& file, size_t tag_count) {
  auto entry = [&](size_t n) { return file.data() + 512 + 32 * n; };
  entry(0)[17] = tag_count ? 1 : 0;
  for (size_t tag = 2; tag <= tag_count; ++tag) {
    size_t node = 1;
    for (;;) {
      const bool smaller = std::memcmp(entry(tag) + 4, entry(node) + 4, 11) < 0;
      uint8_t& thread = entry(node)[smaller ? 16 : 17];
      if (!thread) {
        thread = static_cast<uint8_t>(tag);
        entry(tag)[18] = static_cast<uint8_t>(node);
        break;
      }
      node = thread;
    }
  }
}

}  // namespace

std::vector<MdxPlacement> PlaceMdx(const std::vector<MdxTag>& tags) {
  std::vector<MdxPlacement> placements;
  uint32_t next_page = 4;
  for (const MdxTag& tag : tags) placements.push_back(PlaceTree(tag, next_page, nullptr));
  return placements;
}

std::vector<uint8_t> BuildMdx(const std::string& table_base_name, const std::vector<MdxTag>& tags) {
  // The first tag's blocks start at page 4, byte 2048. Entries of 32 bytes from byte 512, the
  // first reserved for the link to the root, leave room for 47 tags.
  Bytes file(2048, 0);
  file[0] = 2;
  file[1] = 124;  // 2024-05-17
  file[2] = 5;
  file[3] = 17;
  PutText(file.data() + 4, table_base_name, 16);
  Set16(file.data() + 20, 2);
  Set16(file.data() + 22, 1024);
  file[24] = 1;
  file[25] = 48;
  Set16(file.data() + 26, 32);
  file[28] = static_cast<uint8_t>(tags.size());
  file[44] = 124;
  file[45] = 5;
  file[46] = 17;
  uint32_t next_page = 4;
  for (size_t n = 0; n < tags.size(); ++n) {
    const MdxPlacement placement = PlaceTree(tags[n], next_page, &file);
    // The address is taken after PlaceTree returns, because that call may have moved the buffer.
    WriteTagHeader(file.data() + placement.header_page * 512, tags[n], placement.root_page);
    uint8_t* entry = file.data() + 512 + 32 * (n + 1);
    Set32(entry, placement.header_page);
    PutText(entry + 4, tags[n].name, 10);
    entry[19] = 2;
    entry[20] = static_cast<uint8_t>(tags[n].type);
    // Overwritten for each tag, so it ends as the first page after the last tree.
    Set32(file.data() + 32, next_page);
  }
  WriteNameThreads(file, tags.size());
  return file;
}

// Pads with spaces or cuts to the key length: AB in four bytes is AB and two spaces.
std::vector<uint8_t> CharKey(const std::string& text, uint16_t key_length) {
  std::vector<uint8_t> key(key_length, ' ');
  std::memcpy(key.data(), text.data(), std::min<size_t>(text.size(), key_length));
  return key;
}

std::vector<uint8_t> DateKey(double day_number) {
  std::vector<uint8_t> key(8);
  std::memcpy(key.data(), &day_number, 8);  // the test machines are little-endian
  return key;
}

// Trailing zeros count in the first byte but are not among the packed digits. For 1200 the bytes
// are 52 + 4 = 56, then 2 << 2 | 1 = 9, then 0x12. An odd number of significant digits is rounded
// up to whole bytes, so 123 gives 55, 17, 0x12, 0x30.
std::vector<uint8_t> OtherWritersNumKey(uint32_t value) {
  std::vector<uint8_t> key(12, 0);
  key[0] = 52;
  key[1] = 0x01;
  if (value == 0) return key;
  const std::string digits = std::to_string(value);
  const size_t significant = digits.find_last_not_of('0') + 1;
  key[0] = static_cast<uint8_t>(52 + digits.size());
  key[1] = static_cast<uint8_t>((significant + 1) / 2 * 2 << 2 | 0x01);
  for (size_t n = 0; n < significant; ++n) {
    key[2 + n / 2] |= static_cast<uint8_t>((digits[n] - '0') << (n % 2 == 0 ? 4 : 0));
  }
  return key;
}

}  // namespace sorvel::test
