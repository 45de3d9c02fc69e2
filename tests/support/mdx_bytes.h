// Index files built byte by byte from the layout, independently of the library's writer, for the
// tests and the benchmarks. Standalone: no test framework.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sorvel::test {

struct MdxEntry {
  std::vector<uint8_t> key;  // exactly the key length
  uint32_t record = 0;
};

struct MdxTag {
  std::string name;
  char type = 'C';
  uint16_t key_length = 0;
  std::string expression;
  std::string for_condition;
  bool descending = false;
  bool unique = false;
  std::vector<MdxEntry> entries;  // in the tag's order
  // Keys per node when building; 0 fills nodes to the layout's capacity. A small number gives a
  // deep tree from a few keys.
  uint16_t keys_per_node = 0;
  // The maximum keys the tag header states; 0 stores the layout's 1012 div entry length.
  uint16_t stored_max_keys = 0;
};

// A whole file: header, tag table with threads, then per tag its header and its tree (leaves
// first, root last).
std::vector<uint8_t> BuildMdx(const std::string& table_base_name, const std::vector<MdxTag>& tags);

// Where BuildMdx put things, for tests that damage a file on purpose.
struct MdxPlacement {
  uint32_t header_page = 0;
  uint32_t root_page = 0;
  std::vector<uint32_t> leaf_pages;  // left to right
  int depth = 0;                     // 1 for a root leaf
};
std::vector<MdxPlacement> PlaceMdx(const std::vector<MdxTag>& tags);

// Keys in their stored form.
std::vector<uint8_t> CharKey(const std::string& text, uint16_t key_length);
std::vector<uint8_t> DateKey(double day_number);
// The packed decimal key of a whole number as another writer stores it: its digit count is two
// for each byte of significant digits, where ours widens the count to at least ten.
std::vector<uint8_t> OtherWritersNumKey(uint32_t value);

}  // namespace sorvel::test
