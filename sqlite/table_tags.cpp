// table_tags: the production index's tags read through the two-line listing.
#include "sqlite/table_tags.h"

#include <regex>

#include "engine/SvUtils.h"
#include "engine/dbf4.h"
#include "engine/file_names.h"

namespace sorvel::sql {

// Turns the index's tag listing into definitions, two lines to a tag, and separately sorts out
// keys simple enough to be searched by one field. The listing concerns the workarea selected at
// the time, so the right one must be selected first.
std::vector<TagDefinition> ProductionTags() {
  std::vector<TagDefinition> tags;
  Workarea* area = CurrentWorkarea();
  if (!area || !HasProductionIndex(area->dbf)) return tags;
  std::vector<std::string> lines;
  ListTags(lines, BaseNameOf(area->dbf.file_name));
  for (size_t at = 0; at + 1 < lines.size(); at += 2) {
    TagDefinition tag;
    if (TagDefinitionFromLines(lines[at], lines[at + 1], tag)) tags.push_back(tag);
  }
  return tags;
}

// The whole expression must match: "upper( name )" gives NAME with upper set, while "NAME+CITY"
// gives nothing.
std::optional<SimpleKey> SimpleKeyOf(const std::string& key_expression) {
  static const std::regex plain(R"(\s*([A-Za-z_][A-Za-z0-9_]*)\s*)");
  static const std::regex upper(R"(\s*UPPER\s*\(\s*([A-Za-z_][A-Za-z0-9_]*)\s*\)\s*)",
                                std::regex::icase);
  std::smatch match;
  if (std::regex_match(key_expression, match, plain)) return SimpleKey{UpperText(match[1]), false};
  if (std::regex_match(key_expression, match, upper)) return SimpleKey{UpperText(match[1]), true};
  return std::nullopt;
}

}  // namespace sorvel::sql
