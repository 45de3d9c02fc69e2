// search: Find on the controlling order. A character text matches every key it begins with
// unless the exact setting is on (then it is padded with blanks to the whole key); numbers match
// by value whatever their decimal places; dates are given in the display form. The order ends on
// the first matching entry in index order whose record is visible, or past its end.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "index/order.h"

namespace sorvel::mdx {

inline constexpr size_t kFindTextLimit = 100;
// A descending character tag is sought with the text padded by this byte, so that the search lands
// on the highest key that begins with it.
inline constexpr uint8_t kDescendingPad = 0xFE;

struct SearchKey {
  std::array<uint8_t, kCurrentKeySize> bytes{};  // the key, zero-filled after the text
  uint16_t compare_length = 0;                    // bytes that must match
  bool matches_nothing = false;  // a date tag sought with text that is no date
};

// `oem`: the table's text is OEM on disk, so the (ANSI) text is converted first.
SearchKey MakeSearchKey(const TagHeader& tag, std::string_view text, bool exact, bool oem);

// True when a visible entry matching the key was found; the order stands on it. Otherwise the
// order is at its end, or with `near` on the first visible entry after where the key would be
// (at its end when there is none). `hidden` tells whether a record is hidden by the
// deleted-records setting.
bool FindKey(TagOrder& order, SearchKey key, uint32_t record_count,
             const std::function<bool(uint32_t record)>& hidden, bool near = false);

}  // namespace sorvel::mdx
