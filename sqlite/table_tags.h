// table_tags: the tags of a table's production index as definitions, for the virtual table
// (which tags can answer a constraint) and for the exports (which become SQL indexes).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "index/svndx.h"

namespace sorvel::sql {

// The tags of the production index of the table in the selected workarea, in tag order; empty
// when it has none. Read from the index file: it need not be open, and a tag's place in the
// list is its order once it is.
std::vector<TagDefinition> ProductionTags();

// A key that is one field or UPPER of one field, as the virtual table can search it.
struct SimpleKey {
  std::string field;  // upper case
  bool upper = false;
};
std::optional<SimpleKey> SimpleKeyOf(const std::string& key_expression);

}  // namespace sorvel::sql
