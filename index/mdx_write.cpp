// mdx_write: composing file headers, tag headers and nodes.
#include "index/mdx_write.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "index/SvNdxLow.h"

namespace sorvel::mdx {
namespace {

// Fills the caller's buffers with the layout that mdx_read decodes. InitFileHeader wipes the whole
// header, so it comes before the tag entries; RebuildNameThreads follows once the entries and the
// tag count are in place, because it reads both. InitAnchor derives the entry length from the key
// length, and writes to the tag's nodes must use that same entry length.
void PutText(uint8_t* at, size_t size, std::string_view text) {
  std::memset(at, 0, size);
  StrToZ(std::span(reinterpret_cast<char*>(at), size), text);
}

void PutDate(uint8_t* at, StoredDate date) {
  // The year is one byte counted from 1900: 2024 is stored as 124, and years outside 1900 to 2155
  // become 0 or 255.
  at[0] = static_cast<uint8_t>(std::clamp(date.year - 1900, 0, 255));
  at[1] = static_cast<uint8_t>(date.month);
  at[2] = static_cast<uint8_t>(date.day);
}

uint8_t* Entry(uint8_t* header, int tag) { return header + TagEntryOffset(tag); }

}  // namespace

void InitFileHeader(uint8_t* header, std::string_view table_base_name, StoredDate created) {
  std::memset(header, 0, kHeaderSize);
  header[kVersionByte] = kVersion;
  PutDate(header + kCreatedDate, created);
  // The name field has no terminator of its own when the name fills it.
  std::memcpy(header + kTableName, table_base_name.data(),
              std::min(table_base_name.size(), kTableNameSize));
  Put16(header + kPagesPerBlockField, kPagesPerBlock);
  Put16(header + kBlockSizeField, kBlockSize);
  header[kProductionByte] = 1;
  header[kTableEntriesByte] = kTagTableEntries;
  Put16(header + kEntrySizeField, kTagEntrySize);
  PutDate(header + kUpdatedDate, created);
}

void PutTagEntry(uint8_t* header, int tag, std::string_view name, uint32_t header_page,
                 char key_type) {
  uint8_t* entry = Entry(header, tag);
  // This also clears the entry's threads, so the name tree has to be rebuilt afterwards.
  std::memset(entry, 0, kTagEntrySize);
  Put32(entry + kEntryHeaderPage, header_page);
  PutText(entry + kEntryName, kTagNameSize, name.substr(0, kTagNameLimit));
  entry[kEntryMarkByte] = kEntryMark;
  entry[kEntryKeyType] = static_cast<uint8_t>(key_type);
}

void SetTagCount(uint8_t* header, int count) { header[kTagCountByte] = static_cast<uint8_t>(count); }

void SetPageCounter(uint8_t* header, uint32_t page_counter) {
  Put32(header + kPageCounter, page_counter);
}

void RebuildNameThreads(uint8_t* header) {
  const int count = std::min<int>(header[kTagCountByte], kMaxTags);
  // Entry 0 carries the link to the root. Entries beyond the count are cleared too, so that no
  // thread of a dropped tag is left behind.
  for (int tag = 0; tag <= kMaxTags; ++tag) {
    uint8_t* entry = Entry(header, tag);
    entry[kEntryLeftThread] = entry[kEntryRightThread] = entry[kEntryBackThread] = 0;
  }
  Entry(header, 0)[kEntryRightThread] = count > 0 ? 1 : 0;
  for (int tag = 2; tag <= count; ++tag) {
    const uint8_t* name = Entry(header, tag) + kEntryName;
    int node = 1;
    // Ends because threads lead only to tags already placed, each linked once. With names B, A, C,
    // tag 2 goes left of tag 1 and tag 3 right of it; equal names go right.
    for (;;) {
      const uint8_t* node_name = Entry(header, node) + kEntryName;
      const size_t thread = CompareKeyBytes(name, node_name, kTagNameSize) < 0 ? kEntryLeftThread
                                                                                : kEntryRightThread;
      uint8_t& next = Entry(header, node)[thread];
      if (next == 0) {
        next = static_cast<uint8_t>(tag);
        Entry(header, tag)[kEntryBackThread] = static_cast<uint8_t>(node);
        break;
      }
      node = next;
    }
  }
}

void InitAnchor(uint8_t* block, const AnchorFields& fields) {
  std::memset(block, 0, kBlockSize);
  const uint16_t entry_length = EntryLengthFor(fields.key_length);
  Put32(block + kAnchorRootPage, fields.root_page);
  block[kAnchorKeyFormat] = static_cast<uint8_t>(kFormatBase | (fields.descending ? kFormatDescending : 0) |
                                                 (fields.unique ? kFormatUnique : 0));
  block[kAnchorKeyType] = static_cast<uint8_t>(fields.key_type);
  Put16(block + kAnchorKeyLength, fields.key_length);
  Put16(block + kAnchorMaxKeys, MaxKeysFor(entry_length));
  Put16(block + kAnchorDateFlag, fields.key_type == 'D' ? 1 : 0);
  Put16(block + kAnchorEntryLength, entry_length);
  block[kAnchorUnique] = fields.unique ? 1 : 0;
  PutText(block + kAnchorExpression, kExpressionSize, fields.expression.substr(0, kExpressionLimit));
  // Without a condition both flags stay zero. With one, TagOrder::empty treats the tag as having
  // no entries until the has-keys byte is set.
  if (!fields.for_condition.empty()) {
    block[kAnchorHasFor] = 1;
    block[kAnchorForHasKeys] = fields.for_has_keys ? 1 : 0;
    PutText(block + kAnchorForCondition, kExpressionSize,
            fields.for_condition.substr(0, kExpressionLimit));
  }
}

void SetAnchorRootPage(uint8_t* anchor, uint32_t page) { Put32(anchor + kAnchorRootPage, page); }

void SetAnchorForHasKeys(uint8_t* anchor, bool has_keys) {
  anchor[kAnchorForHasKeys] = has_keys ? 1 : 0;
}

// A cleared node reads as an empty leaf: its count is 0 and so is the pointer of entry 0, which
// is_leaf tests.
void ClearNode(uint8_t* node) { std::memset(node, 0, kBlockSize); }

// is_leaf looks at the pointer of entry `count`, so that pointer must suit the new count: 0 in a
// leaf, a child page otherwise.
void SetKeyCount(uint8_t* node, uint16_t count) { Put16(node + kNodeKeyCount, count); }

void PutPointer(uint8_t* node, uint16_t entry_length, uint16_t entry, uint32_t pointer) {
  const size_t at = kNodeEntries + size_t{entry} * entry_length;
  // Only the pointer has to fit, since the entry after the last key has no key of its own.
  if (at + kPointerSize <= kBlockSize) Put32(node + at, pointer);
}

void PutEntry(uint8_t* node, uint16_t entry_length, uint16_t entry, uint32_t pointer,
              const uint8_t* key, uint16_t key_length) {
  const size_t at = kNodeEntries + size_t{entry} * entry_length;
  // The first test also keeps the padding size below from going negative. A 10-byte key in a
  // 16-byte entry leaves 2 bytes to zero.
  if (key_length + kPointerSize > entry_length || at + entry_length > kBlockSize) return;
  Put32(node + at, pointer);
  std::memcpy(node + at + kPointerSize, key, key_length);
  std::memset(node + at + kPointerSize + key_length, 0, entry_length - kPointerSize - key_length);
}

}  // namespace sorvel::mdx
