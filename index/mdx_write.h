// mdx_write: composes the blocks of an index file (layout in mdx_format.h) in memory; the callers
// write them. Texts too long for their field are cut, and every write stays inside its block.
#pragma once

#include <cstdint>
#include <string_view>

#include "index/mdx_format.h"

namespace sorvel::mdx {

struct StoredDate {
  int year = 1900;
  int month = 1;
  int day = 1;
};

// A fresh file header without tags; the update date is written equal to the creation date.
void InitFileHeader(uint8_t* header, std::string_view table_base_name, StoredDate created);
// Tag table entry `tag` (1 to 47). The tag count and the threads are the caller's.
void PutTagEntry(uint8_t* header, int tag, std::string_view name, uint32_t header_page,
                 char key_type);
void SetTagCount(uint8_t* header, int count);
void SetPageCounter(uint8_t* header, uint32_t page_counter);
// The name tree over the tags in use, rebuilt from scratch: tag 1 is its root, tags 2, 3, ...
// descend by name to the first empty thread (left when smaller).
void RebuildNameThreads(uint8_t* header);

struct AnchorFields {
  uint32_t root_page = 0;
  char key_type = 'C';
  uint16_t key_length = 0;
  bool descending = false;
  bool unique = false;
  std::string_view expression;
  std::string_view for_condition;  // empty: no FOR condition
  bool for_has_keys = false;
};
// The whole 1024-byte tag header block.
void InitAnchor(uint8_t* block, const AnchorFields& fields);
void SetAnchorRootPage(uint8_t* anchor, uint32_t page);
void SetAnchorForHasKeys(uint8_t* anchor, bool has_keys);

// Nodes: the whole 1024-byte block.
void ClearNode(uint8_t* node);
void SetKeyCount(uint8_t* node, uint16_t count);
void PutPointer(uint8_t* node, uint16_t entry_length, uint16_t entry, uint32_t pointer);
// The key is zero-padded to the entry length.
void PutEntry(uint8_t* node, uint16_t entry_length, uint16_t entry, uint32_t pointer,
              const uint8_t* key, uint16_t key_length);

}  // namespace sorvel::mdx
