// tag_writer: changes to one tag's tree on disk: inserting an entry, splitting full nodes up to a
// new root, and removing an entry, clearing leaves it empties and bypassing branches left with a
// single child. Nodes are never merged; cleared and bypassed nodes stay unused in the file. New
// nodes go at the end of the file. An edit reads nodes where the cache or, in exclusive use, the
// map holds them and copies only those it changes. Each call writes every node it changed (or
// hands it to the writes the file holds) before it returns; the caller drops the paths of the
// cursors on the file, whose node copies may then be stale.
#pragma once

#include <cstdint>

#include "index/mdx_file.h"

namespace sorvel::mdx {

struct TagChange {
  bool anchor_changed = false;  // root page or the FOR byte; written already
  bool header_changed = false;  // the page counter, in the header image only
};

// Inserts (record, key) before the entries with an equal key. In a unique tag a key already
// present is left alone and `inserted` is false. 0 or the failing read's or write's code.
uint16_t InsertEntry(IndexFile& index, TagHeader& tag, const uint8_t* key, uint32_t record,
                     bool& inserted, TagChange& change);

enum class RemoveResult : uint8_t { kRemoved, kKeyAbsent, kRecordAbsent };
// Removes the entry of `record` with `key`. 0 or the failing read's or write's code.
uint16_t RemoveEntry(IndexFile& index, TagHeader& tag, const uint8_t* key, uint32_t record,
                     RemoveResult& result, TagChange& change);

// Reads the node at `page`, through the branch cache, and checks it.
uint16_t LoadNode(IndexFile& index, const TagHeader& tag, uint32_t page, uint8_t* node, Fault& fault);

}  // namespace sorvel::mdx
