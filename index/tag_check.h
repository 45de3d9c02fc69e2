// tag_check: verifies the open index of the selected workarea against its table: each tag's keys
// in order, and each record that satisfies the tag's FOR condition holding exactly one entry with
// the key made from it (in a unique tag, each such key exactly once, held by a record that makes
// it), and nothing else.
#pragma once

#include <string>
#include <vector>

namespace sorvel {

struct TagCheck {
  std::string name;
  size_t entries = 0;
  std::string fault;  // empty when the tag is sound
};

// One result per tag; empty when no index is open.
std::vector<TagCheck> CheckIndexTags();

}  // namespace sorvel
