// order: first, last, next and prior on the controlling order, and seeking its keys.
#include "index/order.h"

#include <cstring>

namespace sorvel::mdx {
namespace {

void TakeKey(TagOrder& order) {
  std::memcpy(order.current_key.data(), order.cursor.key(), order.tag().key_length);
  order.current_key[order.tag().key_length] = 0;
  order.current_record = order.cursor.record();
}

uint32_t OnEntry(TagOrder& order, bool& found) {
  order.bof = order.eof = false;
  found = true;
  TakeKey(order);
  return order.cursor.record();
}

uint32_t Empty(TagOrder& order, uint32_t record_count, bool& found) {
  order.bof = order.eof = true;
  order.cursor.Forget();
  found = false;
  return record_count + 1;
}

// A cursor that lost its path (a failed read, another program's change) looks for its entry
// again. `on_it` tells whether it found that very entry; otherwise it stands on the first entry
// after where it was, which another program's change may have removed. False past every entry.
bool Refind(TagOrder& order, uint32_t record_count, bool& on_it) {
  std::array<uint8_t, kCurrentKeySize> key = order.current_key;
  on_it = SeekEntry(order, key.data(), order.current_record, record_count);
  if (on_it) return true;
  // Equal keys lie in record order when built in bulk: pass those of lower records.
  key = order.current_key;
  SeekKey(order, key.data(), record_count);
  const uint16_t length = order.tag().key_length;
  while (order.cursor.positioned() && !order.eof && order.cursor.record() < order.current_record &&
         CompareKeyBytes(order.current_key.data(), order.cursor.key(), length) == 0) {
    if (!order.cursor.Next()) order.eof = true;
  }
  return order.cursor.positioned() && !order.eof;
}

}  // namespace

void GoToEnd(TagOrder& order) {
  order.eof = true;
  order.cursor.Last();  // where a prior step from the end resumes
}

uint32_t FindFirstRec(TagOrder& order, uint32_t record_count, bool& found) {
  if (record_count == 0 || !order.cursor.First()) return Empty(order, record_count, found);
  return OnEntry(order, found);
}

uint32_t FindLastRec(TagOrder& order, uint32_t record_count, bool& found) {
  if (record_count == 0 || !order.cursor.Last()) return Empty(order, record_count, found);
  return OnEntry(order, found);
}

uint32_t FindNextRec(TagOrder& order, uint32_t record_count, bool& found) {
  found = false;
  if (order.empty(record_count)) return Empty(order, record_count, found);
  order.bof = false;
  if (order.eof) {
    const uint32_t last = FindLastRec(order, record_count, found);
    order.eof = true;
    found = false;
    return last;
  }
  if (!order.cursor.positioned()) {
    bool on_it = false;
    if (!Refind(order, record_count, on_it)) return FindLastRec(order, record_count, found);
    if (!on_it) return OnEntry(order, found);
  }
  if (order.cursor.Next()) return OnEntry(order, found);
  if (!order.cursor.positioned()) return Empty(order, record_count, found);
  // No next entry: the cursor stays on the last one, and the order is at its end.
  const uint32_t last = OnEntry(order, found);
  order.eof = true;
  found = false;
  return last;
}

uint32_t FindPriorRec(TagOrder& order, uint32_t record_count, bool& found) {
  found = false;
  if (order.empty(record_count)) return Empty(order, record_count, found);
  if (order.eof) return FindLastRec(order, record_count, found);
  if (!order.cursor.positioned()) {
    bool on_it = false;
    if (!Refind(order, record_count, on_it)) return FindLastRec(order, record_count, found);
  } else if (order.bof) {
    return order.cursor.record();
  }
  if (order.cursor.Prior()) return OnEntry(order, found);
  if (!order.cursor.positioned()) return Empty(order, record_count, found);
  const uint32_t first = OnEntry(order, found);
  order.bof = true;
  found = false;
  return first;
}

bool SeekKey(TagOrder& order, uint8_t* key, uint32_t record_count) {
  bool found = false;
  if (order.empty(record_count)) {
    FindFirstRec(order, record_count, found);
    return false;
  }
  order.bof = order.eof = false;
  if (!order.cursor.Seek(key)) {
    GoToEnd(order);
    return false;
  }
  const TagHeader& tag = order.tag();
  if (tag.key_type == kCharKeyType || tag.key_type == kDateKeyType) {
    return CompareKeyBytes(key, order.cursor.key(), tag.key_length) == 0;
  }
  if (CompareNumKeys(key, order.cursor.key()) != 0) return false;
  std::memcpy(key, order.cursor.key(), tag.key_length);
  return true;
}

bool SeekEntry(TagOrder& order, uint8_t* key, uint32_t record, uint32_t record_count) {
  if (!SeekKey(order, key, record_count)) return false;
  const uint16_t length = order.tag().key_length;
  while (order.cursor.record() != record) {
    if (order.tag().unique || !order.cursor.Next() ||
        CompareKeyBytes(key, order.cursor.key(), length) != 0) {
      return false;
    }
  }
  bool found = false;
  OnEntry(order, found);
  return true;
}

}  // namespace sorvel::mdx
