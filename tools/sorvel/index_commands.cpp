// index_commands: the tags of a table's production index, the record a tag finds, building and
// checking the production index, and opening it for the other commands.
#include <algorithm>
#include <cstdio>
#include <iostream>

#include "engine/SvUtils.h"
#include "engine/dbf4.h"
#include "engine/file_names.h"
#include "engine/svcommon.h"
#include "engine/svdbflow.h"
#include "index/svndx.h"
#include "index/tag_check.h"
#include "tools/sorvel/commands.h"
#include "tools/sorvel/utf8_text.h"

namespace sorvel::tool {
namespace {

void UseForReading(const std::string& table) {
  // Read-only and shared: looking at a table never changes it or keeps others out.
  dbf4_settings.open_mode_override = kAccessRead | kShareDenyNone;
  Select(1);
  USE(table);
}

}  // namespace

bool OpenProductionIndex(bool required) {
  Workarea* area = CurrentWorkarea();
  if (!area || (!required && !HasProductionIndex(area->dbf))) return false;
  if (required) return SetIndexTo("");
  std::string why;
  try {
    CheckErrorsOff quiet;
    if (SetIndexTo("")) return true;
    why = TakeErrorMessage();
  } catch (const ESorvelError& e) {
    // A failure that must surface raises even while reports are off; its text is the message.
    why = e.what();
    TakeErrorMessage();
  }
  std::fprintf(stderr, "sorvel: the production index was not opened: %s\n", why.c_str());
  error_state.ErrorCode = 0;
  return false;
}

int TagsCommand(const std::string& table) {
  UseForReading(table);
  std::vector<std::string> lines;
  ListTags(lines, BaseNameOf(CurrentWorkarea()->dbf.file_name));
  for (std::string& line : lines) line = Utf8Of(line);
  CloseArea();
  if (lines.empty()) {
    std::fprintf(stderr, "sorvel: %s has no index tags\n", table.c_str());
    return kExitNotFound;
  }
  for (const std::string& line : lines) std::cout << line << "\n";
  return kExitOk;
}

int FindCommand(const std::string& table, const std::string& tag, const std::string& key, bool exact) {
  UseForReading(table);
  OpenProductionIndex(true);
  std::string tag_name, key_text, lacking;
  SetOrderToTag(TableTextOf(tag, tag_name, lacking) ? tag_name : tag);
  index_search.ExactFind = exact;
  // Keys are made of the table's own text: one its page cannot hold is under no key.
  bool found = TableTextOf(key, key_text, lacking);
  if (found) {
    Find(key_text);
    found = index_search.IndexFound;
  }
  if (found) std::cout << RecNo() << "\n";
  CloseArea();
  return found ? kExitOk : kExitNotFound;
}

int IndexCommand(const std::string& table, const std::vector<std::string>& lines) {
  if (lines.empty() || lines.size() % 2 != 0) {
    std::fprintf(stderr, "sorvel: tags come as pairs of a tag line and a FOR line (empty for none)\n");
    return kExitUsage;
  }
  Select(1);
  USE(table + " EXCLUSIVE");
  // Tags and conditions are expressions over the table's text, so they are written in it.
  std::vector<TagDefinition> definitions;
  for (size_t n = 0; n < lines.size(); n += 2) {
    std::string tag_line, for_line, lacking;
    if (!TableTextOf(lines[n], tag_line, lacking) ||
        !TableTextOf(lines[n + 1], for_line, lacking)) {
      std::fprintf(stderr, "sorvel: %s cannot hold %s in the tag %s\n", PageName().c_str(),
                   lacking.c_str(), lines[n].c_str());
      CloseArea();
      return kExitUsage;
    }
    TagDefinition definition;
    if (!TagDefinitionFromLines(tag_line, for_line, definition)) {
      std::fprintf(stderr, "sorvel: not a tag line NAME,D,U,KEY: %s\n", lines[n].c_str());
      CloseArea();
      return kExitUsage;
    }
    definitions.push_back(definition);
  }
  // A tag that cannot be built refuses the whole command before the old index is touched.
  if (!TagDefinitionsBuildable(definitions)) {
    CloseArea();
    return kExitEngine;  // the report has gone to standard error
  }
  const bool made = MakeIndex(definitions, "");
  // A failed build leaves the old index, and the table's word about it, as they were.
  if (made) SetProductionIndexFlag(CurrentWorkarea()->dbf, true);
  CloseArea();
  if (!made) return kExitEngine;  // the report has gone to standard error
  return kExitOk;
}

int ReindexCommand(const std::string& table, const std::vector<std::string>& tags) {
  UseForReading(table);
  std::vector<std::string> lines;
  ListTagDefinitions(lines, BaseNameOf(CurrentWorkarea()->dbf.file_name));
  CloseArea();
  if (lines.empty()) {
    std::fprintf(stderr, "sorvel: %s has no index tags to rebuild\n", table.c_str());
    return kExitNotFound;
  }
  for (std::string& line : lines) line = AnsiToUtf8(line);
  for (const std::string& tag : tags) {
    const bool known = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return UpperText(line.substr(0, line.find(','))) == UpperText(tag);
    });
    if (!known) {
      std::fprintf(stderr, "sorvel: the index has no tag %s\n", tag.c_str());
      return kExitUsage;
    }
  }
  return IndexCommand(table, lines);
}

namespace {

// "table: N records, ok", or what lies past them that is not a record.
bool CheckTableTail(const TableTail& tail) {
  std::cout << "table: " << tail.records << " records, ";
  if (tail.records_missing != 0) {
    std::cout << "the header counts " << tail.header_count << "\n";
  } else if (tail.garbage_bytes != 0) {
    std::cout << tail.garbage_bytes << " bytes after the last record are no records\n";
  } else {
    std::cout << "ok\n";
  }
  return tail.records_missing == 0 && tail.garbage_bytes == 0;
}

}  // namespace

int CheckCommand(const std::string& table) {
  UseForReading(table);
  const bool table_sound = CheckTableTail(DescribeTail(CurrentWorkarea()->dbf));
  // A table without a production index has only itself to check.
  std::vector<TagCheck> checks;
  if (HasProductionIndex(CurrentWorkarea()->dbf)) {
    OpenProductionIndex(true);
    checks = CheckIndexTags();
  }
  for (TagCheck& check : checks) {
    check.name = Utf8Of(check.name);
    check.fault = Utf8Of(check.fault);
  }
  CloseArea();
  bool sound = table_sound;
  for (const TagCheck& check : checks) {
    sound = sound && check.fault.empty();
    std::cout << check.name << ": " << check.entries << " entries, "
              << (check.fault.empty() ? "ok" : check.fault) << "\n";
  }
  return sound ? kExitOk : kExitNotFound;
}

}  // namespace sorvel::tool
