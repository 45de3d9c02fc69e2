// tag_check: walks every tag with a cursor of its own and compares with the keys made anew.
#include "index/tag_check.h"

#include <algorithm>
#include <cstring>

#include "engine/svcommon.h"
#include "index/index_state.h"
#include "index/tag_cursor.h"

namespace sorvel {
namespace {

struct Entry {
  std::string key;
  uint32_t record = 0;
};

// Keys compare by the tag's own comparison, not by bytes: writers differ in the digit count they
// store in a numeric key, and both forms hold the same number.
struct EntryOrder {
  KeyCompare compare;
  uint16_t key_length;
  int Keys(const Entry& a, const Entry& b) const {
    return compare(reinterpret_cast<const uint8_t*>(a.key.data()),
                   reinterpret_cast<const uint8_t*>(b.key.data()), key_length);
  }
  bool operator()(const Entry& a, const Entry& b) const {
    const int keys = Keys(a, b);
    return keys != 0 ? keys < 0 : a.record < b.record;
  }
  bool Same(const Entry& a, const Entry& b) const { return Keys(a, b) == 0 && a.record == b.record; }
};

std::string Describe(const Entry& entry) {
  return "record " + std::to_string(entry.record) + " key \"" +
         KeyText(reinterpret_cast<const uint8_t*>(entry.key.data()), static_cast<uint16_t>(entry.key.size())) +
         "\"";
}

// Every entry in walking order; a fault when the keys are out of order or the walk fails.
std::string Walk(IndexState& state, OpenTag& tag, uint32_t records, std::vector<Entry>& entries) {
  const mdx::TagHeader& header = tag.header();
  mdx::TagCursor cursor(state.file, header);
  cursor.label = tag.label;
  CheckErrorsOff quiet;
  error_state.ErrorCode = 0;
  const bool empty = header.has_for && !header.for_has_keys;
  for (bool on = cursor.First(); on; on = cursor.Next()) {
    Entry entry{std::string(reinterpret_cast<const char*>(cursor.key()), header.key_length), cursor.record()};
    if (!entries.empty() && cursor.compare()(reinterpret_cast<const uint8_t*>(entries.back().key.data()),
                                             cursor.key(), header.key_length) > 0) {
      return "out of order at " + Describe(entry);
    }
    if (entry.record < 1 || entry.record > records) return "no such record: " + Describe(entry);
    entries.push_back(std::move(entry));
    if (entries.size() > records) return "more entries than records";
  }
  if (error_state.ErrorCode != 0) return error_state.ErrorMessage;
  if (empty && !entries.empty()) return "entries in a tag marked empty";
  return "";
}

}  // namespace

std::vector<TagCheck> CheckIndexTags() {
  std::vector<TagCheck> results;
  Workarea* area = CurrentWorkarea();
  IndexState* state = OpenIndexState();
  if (!area || !state) return results;
  ReadProtection protection(ReadSpan::kLong);  // every key of every tag
  CatchUpWithOthers(*state);
  RefreshRecCount();
  const uint32_t records = area->dbf.record_count;
  const uint32_t current = area->dbf.current_record;

  std::vector<std::vector<Entry>> expected(state->tags.size());
  for (uint32_t record = 1; record <= records; ++record) {
    Dbf4RawGo(static_cast<int32_t>(record));
    for (size_t n = 0; n < state->tags.size(); ++n) {
      OpenTag& tag = *state->tags[n];
      if (!SatisfiesFor(tag)) continue;
      std::array<uint8_t, mdx::kCurrentKeySize> key{};
      MakeRecordKey(*area, tag, key.data());
      expected[n].push_back({std::string(reinterpret_cast<const char*>(key.data()), tag.header().key_length), record});
    }
  }
  if (current >= 1 && current <= records) Dbf4RawGo(static_cast<int32_t>(current));

  for (size_t n = 0; n < state->tags.size(); ++n) {
    OpenTag& tag = *state->tags[n];
    TagCheck& result = results.emplace_back();
    result.name = tag.header().name;
    std::vector<Entry> found;
    result.fault = Walk(*state, tag, records, found);
    result.entries = found.size();
    if (!result.fault.empty()) continue;
    const EntryOrder order{KeyCompareFor(tag.header().key_type, false), tag.header().key_length};
    std::sort(found.begin(), found.end(), order);
    std::vector<Entry>& made = expected[n];
    std::sort(made.begin(), made.end(), order);
    if (tag.header().unique) {
      // One entry per key, held by one of the records that make it; every key some record makes
      // is there (a record takes the key over when its holder leaves it).
      for (size_t i = 1; i < found.size() && result.fault.empty(); ++i) {
        if (order.Keys(found[i], found[i - 1]) == 0) result.fault = "key twice in a unique tag: " + Describe(found[i]);
      }
      const auto key_less = [&](const Entry& a, const Entry& b) { return order.Keys(a, b) < 0; };
      for (auto first = made.begin(); first != made.end() && result.fault.empty();) {
        const auto last = std::upper_bound(first, made.end(), *first, key_less);
        if (!std::binary_search(found.begin(), found.end(), *first, key_less)) {
          result.fault = "missing key in a unique tag: " + Describe(*first);
        }
        first = last;
      }
      for (const Entry& e : found) {
        if (!result.fault.empty()) break;
        // The records that make this key, in record order after the sort.
        const auto [first, last] = std::equal_range(made.begin(), made.end(), e, key_less);
        if (!std::any_of(first, last, [&](const Entry& m) { return m.record == e.record; })) {
          result.fault = "stray entry: " + Describe(e);
          break;
        }
      }
      continue;
    }
    const auto [missing, stray] = std::mismatch(made.begin(), made.end(), found.begin(), found.end(),
                                                [&](const Entry& a, const Entry& b) { return order.Same(a, b); });
    if (missing == made.end() && stray == found.end()) continue;
    if (missing != made.end() && (stray == found.end() || order(*missing, *stray))) {
      result.fault = "missing entry: " + Describe(*missing);
    } else {
      result.fault = "stray entry: " + Describe(*stray);
    }
  }
  return results;
}

}  // namespace sorvel
