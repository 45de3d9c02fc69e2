// search: the search key of a Find text and the search itself.
#include "index/search.h"

#include <algorithm>
#include <cstring>

#include "dates/TimeDate.h"
#include "engine/SvUtils.h"

namespace sorvel::mdx {

// Turns a Find text into a key in stored form and looks for the first entry at or after it that is
// not hidden. FindKey expects a key that MakeSearchKey built for the same tag, and leaves its
// outcome in the TagOrder: cursor, end flags, current key and record.
SearchKey MakeSearchKey(const TagHeader& tag, std::string_view text, bool exact, bool oem) {
  SearchKey key;
  text = text.substr(0, kFindTextLimit);
  const uint16_t length = tag.key_length;
  key.compare_length = length;
  switch (tag.key_type) {
    case kNumKeyType:
    case kFloatKeyType:
      NumTextToKey(key.bytes.data(), text, 0);
      break;
    case kDateKeyType: {
      const std::string date = TrimBlanksAndControls(std::string(text));
      const double day_number = DisplayToDayNumber(date);
      // A blank text is still searched for; only other text that gives no date matches nothing.
      key.matches_nothing = !date.empty() && day_number == kNoDate;
      DayNumberToKey(key.bytes.data(), day_number);
      break;
    }
    default: {
      const size_t used = std::min<size_t>(text.size(), length);
      std::memcpy(key.bytes.data(), text.data(), used);
      if (exact) std::fill(key.bytes.begin() + used, key.bytes.begin() + length, ' ');
      if (oem) AnsiToOemBytes(key.bytes.data(), used);
      // Only the typed bytes count here, so SM finds SMITH; an exact search needs SM followed by
      // blanks.
      if (!exact) key.compare_length = static_cast<uint16_t>(used);
    }
  }
  return key;
}

bool FindKey(TagOrder& order, SearchKey key, uint32_t record_count,
             const std::function<bool(uint32_t record)>& hidden, bool near) {
  const TagHeader& tag = order.tag();
  const bool descending_text = tag.key_type == kCharKeyType && tag.descending;
  if (descending_text) {
    // Descending order puts SMITH before a bare SM, so the unused bytes need a high filler for the
    // seek to land on the first key with that prefix.
    std::fill(key.bytes.begin() + key.compare_length, key.bytes.begin() + tag.key_length, kDescendingPad);
  }
  if (key.matches_nothing) {
    GoToEnd(order);
    return false;
  }
  const bool numeric = tag.key_type == kNumKeyType || tag.key_type == kFloatKeyType;
  bool equal = SeekKey(order, key.bytes.data(), record_count);
  if (order.empty(record_count)) return false;
  bool found = false;
  const bool past_every_key = order.eof;
  if (past_every_key) FindLastRec(order, record_count, found);  // back to the last entry
  while (!order.eof && hidden(order.cursor.record())) {
    FindNextRec(order, record_count, found);
  }
  if (!order.eof && order.cursor.positioned()) {
    // Compared again because SeekKey tests the full key length, where a prefix fails, and because
    // skipping hidden records may have reached another key.
    equal = numeric ? CompareNumKeys(key.bytes.data(), order.cursor.key()) == 0
                    : CompareKeyBytes(key.bytes.data(), order.cursor.key(), key.compare_length) == 0;
    order.bof = false;
    std::memcpy(order.current_key.data(), order.cursor.key(), tag.key_length);
    order.current_key[tag.key_length] = 0;
    order.current_record = order.cursor.record();
  } else {
    equal = false;
  }
  // With `near`, a miss leaves the order on the next visible entry, unless the search key lay past
  // every key.
  if (!equal && (!near || past_every_key || order.eof)) GoToEnd(order);
  return equal;
}

}  // namespace sorvel::mdx
