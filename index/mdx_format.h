// mdx_format: the multiple-order index file, byte by byte. All integers are little-endian.
// The file is addressed in 512-byte pages; page n starts at byte n * 512.
//   pages 0-3   file header (2048 bytes):
//                 0 version 2 | 1-3 created (year - 1900, month, day) | 4-19 table base name
//                 20 pages per block 2 | 22 block size 1024 | 24 production flag 1
//                 25 tag table entries 48 | 26 entry size 32 | 28 tags in use 0-47
//                 32 page counter | 44-46 date of last update | 512 tag table, 48 entries of 32
//               tag table entry 0 is no tag; its right thread (byte 17) is 1 while a tag exists.
//               entry n (1-47): 0 page of the tag header | 4-14 name, upper case, zero-ended
//                 16 left thread | 17 right thread | 18 back thread | 19 always 2 | 20 key type
//               the threads are a binary tree over the names rooted at tag 1, never read.
//   then, in any order and appended only, 1024-byte blocks (two pages) addressed by first page:
//   tag header  the first 983 bytes carry the anchor, the rest is 0:
//                 0 root page | 8 key format 0x10 (+0x08 descending, +0x40 unique) | 9 key type
//                 12 key length | 14 max keys per node | 16 1 for date keys | 18 entry length
//                 23 unique flag | 24-244 key expression | 245 has FOR | 246 FOR tree not empty
//                 762-982 FOR condition
//   node        0 key count k | 2 0 (in memory: changed marker) | 4 0 | 8 entries of entry length:
//               a 4-byte pointer then the key, zero-padded. Entry k holds only a pointer: 0 in a
//               leaf (whose pointers are record numbers), the rightmost child in a branch (whose
//               pointers are node pages and whose keys are the highest key of each subtree).
//               A leaf holds at most the maximum keys, a branch at most one fewer.
// This module names those bytes; mdx_read checks and reads them, mdx_write composes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace sorvel::mdx {

inline constexpr uint32_t kPageSize = 512;
inline constexpr uint32_t kHeaderSize = 2048;
inline constexpr uint32_t kHeaderPages = kHeaderSize / kPageSize;
inline constexpr uint32_t kBlockSize = 1024;
inline constexpr uint16_t kPagesPerBlock = kBlockSize / kPageSize;
// A file must hold the header and at least one block.
inline constexpr uint64_t kMinFileSize = kHeaderSize + kBlockSize;

// File header.
inline constexpr uint8_t kVersion = 2;
inline constexpr int kMaxTags = 47;
inline constexpr uint8_t kTagTableEntries = kMaxTags + 1;
inline constexpr uint16_t kTagEntrySize = 32;
inline constexpr size_t kVersionByte = 0;
inline constexpr size_t kCreatedDate = 1;
inline constexpr size_t kTableName = 4;
inline constexpr size_t kTableNameSize = 16;
inline constexpr size_t kPagesPerBlockField = 20;
inline constexpr size_t kBlockSizeField = 22;
inline constexpr size_t kProductionByte = 24;
inline constexpr size_t kTableEntriesByte = 25;
inline constexpr size_t kEntrySizeField = 26;
inline constexpr size_t kTagCountByte = 28;
inline constexpr size_t kPageCounter = 32;
inline constexpr size_t kUpdatedDate = 44;
inline constexpr size_t kTagTable = 512;

// Tag table entry, relative to the entry.
inline constexpr size_t kEntryHeaderPage = 0;
inline constexpr size_t kEntryName = 4;
inline constexpr size_t kTagNameSize = 11;  // ten characters and the terminator
inline constexpr size_t kTagNameLimit = 10;
inline constexpr size_t kEntryLeftThread = 16;
inline constexpr size_t kEntryRightThread = 17;
inline constexpr size_t kEntryBackThread = 18;
inline constexpr size_t kEntryMarkByte = 19;
inline constexpr uint8_t kEntryMark = 2;
inline constexpr size_t kEntryKeyType = 20;

inline constexpr size_t TagEntryOffset(int tag) { return kTagTable + kTagEntrySize * tag; }

// Tag header (the anchor).
inline constexpr size_t kAnchorSize = 983;
inline constexpr size_t kAnchorRootPage = 0;
inline constexpr size_t kAnchorKeyFormat = 8;
inline constexpr size_t kAnchorKeyType = 9;
inline constexpr size_t kAnchorKeyLength = 12;
inline constexpr size_t kAnchorMaxKeys = 14;
inline constexpr size_t kAnchorDateFlag = 16;
inline constexpr size_t kAnchorEntryLength = 18;
inline constexpr size_t kAnchorUnique = 23;
inline constexpr size_t kAnchorExpression = 24;
inline constexpr size_t kAnchorHasFor = 245;
inline constexpr size_t kAnchorForHasKeys = 246;
inline constexpr size_t kAnchorForCondition = 762;
inline constexpr size_t kExpressionSize = 221;  // 220 characters and the terminator
inline constexpr size_t kExpressionLimit = 220;
inline constexpr uint8_t kFormatBase = 0x10;
inline constexpr uint8_t kFormatDescending = 0x08;
inline constexpr uint8_t kFormatUnique = 0x40;

// Node.
inline constexpr size_t kNodeKeyCount = 0;
inline constexpr size_t kNodeChanged = 2;
inline constexpr size_t kNodeEntries = 8;
inline constexpr size_t kPointerSize = 4;
// Room for k whole entries and the final pointer.
inline constexpr uint16_t kNodeKeySpace = kBlockSize - kNodeEntries - kPointerSize;  // 1012
inline constexpr uint16_t kNodeEntrySpace = kBlockSize - kNodeEntries;             // 1016

inline constexpr uint16_t EntryLengthFor(uint16_t key_length) {
  return static_cast<uint16_t>(kPointerSize + (key_length + 3) / 4 * 4);
}
inline constexpr uint16_t MaxKeysFor(uint16_t entry_length) {
  return entry_length == 0 ? 0 : static_cast<uint16_t>(kNodeKeySpace / entry_length);
}
// Branches keep one key slot free: other readers take a node holding the maximum keys for a leaf.
// Leaves may be full.
inline constexpr uint16_t BranchKeyLimit(uint16_t max_keys) {
  return max_keys > 1 ? static_cast<uint16_t>(max_keys - 1) : 1;
}
inline constexpr uint64_t PageOffset(uint32_t page) { return uint64_t{page} * kPageSize; }

// The dBase record number -1 of the end marker.
inline constexpr uint32_t kEndMarkerPointer = 0xFFFF'FFFF;

inline uint16_t Get16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }
inline uint32_t Get32(const uint8_t* at) {
  return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}
inline void Put16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}
inline void Put32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace sorvel::mdx
