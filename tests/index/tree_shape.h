// tree_shape: every node of a tag's tree visited once, for tests that check the form of a tree;
// the leaves' entries are gathered on the way, in the tree's order.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "index/mdx_file.h"
#include "index/tag_writer.h"

namespace sorvel::test {

struct TreeShape {
  uint16_t fullest_leaf = 0;
  uint16_t fullest_branch = 0;
  size_t nodes = 0;
  int depth = 0;
  uint16_t fault = 0;  // the code of a node that could not be read
  std::vector<std::pair<std::string, uint32_t>> entries;  // key bytes and record, leaf by leaf
};

inline TreeShape ShapeOf(mdx::IndexFile& index, const mdx::TagHeader& tag) {
  TreeShape shape;
  struct Visit {
    uint32_t page;
    int depth;
  };
  std::vector<Visit> pending = {{tag.root_page, 1}};
  std::array<uint8_t, mdx::kBlockSize + 128> node{};
  while (!pending.empty() && shape.fault == 0) {
    const Visit visit = pending.back();
    pending.pop_back();
    mdx::Fault fault;
    shape.fault = mdx::LoadNode(index, tag, visit.page, node.data(), fault);
    if (shape.fault) break;
    const mdx::NodeView view(node.data(), tag.entry_length);
    ++shape.nodes;
    shape.depth = std::max(shape.depth, visit.depth);
    if (view.is_leaf()) {
      shape.fullest_leaf = std::max(shape.fullest_leaf, view.key_count());
      for (uint16_t entry = 0; entry < view.key_count(); ++entry) {
        shape.entries.emplace_back(std::string(reinterpret_cast<const char*>(view.key(entry)), tag.key_length),
                                   view.pointer(entry));
      }
      continue;
    }
    shape.fullest_branch = std::max(shape.fullest_branch, view.key_count());
    // The rightmost child is pushed first, so the leftmost is visited first.
    for (uint16_t entry = view.key_count() + 1; entry-- > 0;) {
      pending.push_back({view.pointer(entry), visit.depth + 1});
    }
  }
  return shape;
}

}  // namespace sorvel::test
