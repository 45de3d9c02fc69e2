// order: the controlling order of a workarea, walked entry by entry. Its cursor is in one of three
// states: on an entry, before the beginning (BOF, the first entry current) or past the end (EOF,
// the end marker current). A step that has nowhere to go returns the record count + 1 when the
// order is empty, and otherwise the record number of the entry it stays on, with BOF or EOF set;
// the engine sees that number unchanged and stops there.
#pragma once

#include <array>
#include <cstdint>

#include "index/tag_cursor.h"

namespace sorvel::mdx {

inline constexpr size_t kCurrentKeySize = kMaxCharKeyLength + 1;

struct TagOrder {
  explicit TagOrder(IndexFile& index, const TagHeader& tag) : cursor(index, tag) {}

  TagCursor cursor;
  bool bof = false;
  bool eof = false;  // the end marker is current
  // The key and record number of the current entry, the key followed by a zero byte. They let a
  // cursor that lost its path find its entry again.
  std::array<uint8_t, kCurrentKeySize> current_key{};
  uint32_t current_record = 0;

  const TagHeader& tag() const { return cursor.tag(); }
  // An empty FOR tree, or no records at all: every step reports both ends.
  bool empty(uint32_t record_count) const {
    return record_count == 0 || (tag().has_for && !tag().for_has_keys);
  }
};

// Each sets `found` to whether it ended on an entry.
uint32_t FindFirstRec(TagOrder& order, uint32_t record_count, bool& found);
uint32_t FindLastRec(TagOrder& order, uint32_t record_count, bool& found);
uint32_t FindNextRec(TagOrder& order, uint32_t record_count, bool& found);
uint32_t FindPriorRec(TagOrder& order, uint32_t record_count, bool& found);

// Past the end: EOF, the end marker current.
void GoToEnd(TagOrder& order);

// Positions on the first entry whose key is not below `key` (the key length, in stored form).
// True when that entry's key equals it: numerically for number keys, whose entry key is then
// copied over `key` so that byte comparisons agree; byte for byte for the others. Past every key
// the order is at its end and the result is false.
bool SeekKey(TagOrder& order, uint8_t* key, uint32_t record_count);

// Finds the entry of `record` with `key`: seeks the key, then steps over equal keys of other
// records. False when the key is not there or no entry with it is the record's.
bool SeekEntry(TagOrder& order, uint8_t* key, uint32_t record, uint32_t record_count);

}  // namespace sorvel::mdx
