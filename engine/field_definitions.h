// field_definitions: the textual field definitions of a table, one field per line in the form
// "title, C, 20, 0" (name, type letter, length, decimals). The table dataset and the command-line
// tool both create tables from them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/svdbflow.h"

namespace sorvel {

struct ParsedFieldDefinition {
  FieldDescriptor written;    // the values as the line gives them
  FieldDescriptor corrected;  // what the table is created with
  bool dropped = false;       // type "X": no field is made of the line
  bool changed() const;
};

// The items of a line between its commas, trimmed of blanks and control characters.
std::vector<std::string> DefinitionItems(const std::string& line);

// Empty when the line does not have exactly three commas.
std::optional<ParsedFieldDefinition> ParseFieldDefinition(const std::string& line);

}  // namespace sorvel
