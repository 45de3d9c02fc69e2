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
#include "expr/SvParser.h"
#include "index/svndx.h"
#include "index/tag_check.h"
#include "tools/sorvel/commands.h"
#include "tools/sorvel/table_access.h"
#include "tools/sorvel/utf8_text.h"

namespace sorvel::tool {
namespace {

void UseForReading(const std::string& table) {
  // Read-only and shared: looking at a table never changes it or keeps others out.
  OpenTable(table, TableUse::kRead);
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

void OrderByTag(const std::string& utf8_name) {
  OpenProductionIndex(true);
  std::string name, lacking;
  for (int n = 1; n <= TagCount() && TableTextOf(utf8_name, name, lacking); ++n) {
    if (TagName(n) == UpperText(name)) {
      SetOrderToTag(name);
      return;
    }
  }
  std::cerr << "sorvel: no tag \"" << utf8_name << "\"\n";
  throw ToolExit{kExitUsage};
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

namespace {

// The key expression the tag was built with.
std::string KeyExpressionOf(const std::string& tag) {
  std::vector<std::string> lines;
  ListTags(lines, RemoveExtension(CurrentWorkarea()->dbf.file_name));
  for (size_t n = 0; n + 1 < lines.size(); n += 2) {
    TagDefinition definition;
    if (TagDefinitionFromLines(lines[n], lines[n + 1], definition) && definition.name == UpperText(tag)) {
      return definition.key_expression;
    }
  }
  return "";
}

// The current record's key as the tag's expression makes it: text, or a number for N and D keys.
struct KeyValue {
  char type = 'C';
  std::string text;
  double number = 0;
  bool operator==(const KeyValue&) const = default;
};
KeyValue KeyOf(CompiledExpr* key) {
  Evaluate(key);
  if (key->result_type == 'C') return {'C', ResultText(*key), 0};
  return {key->result_type, "", ResultNumber(*key)};
}

}  // namespace

int FindCommand(const std::string& table, const std::string& tag, const std::string& key, bool exact, bool all) {
  UseForReading(table);
  OrderByTag(tag);
  index_search.ExactFind = exact;
  // Keys are made of the table's own text: one its page cannot hold is under no key.
  std::string search, lacking;
  bool found = TableTextOf(key, search, lacking);
  if (found) {
    Find(search);
    found = index_search.IndexFound;
  }
  if (found) std::cout << RecNo() << "\n";
  if (found && all) {
    // The records after it in the tag's order that match the same way.
    CompiledExpr* expression = AssignExpr(KeyExpressionOf(TagName(CurrentOrder())));
    const KeyValue first = KeyOf(expression);
    auto matches = [&](const KeyValue& value) {
      if (value.type != 'C') return value == first;
      if (exact) return TrimRight(value.text) == TrimRight(search);
      return value.text.compare(0, search.size(), search) == 0;
    };
    for (SKIP(1); !dEOF() && matches(KeyOf(expression)); SKIP(1)) std::cout << RecNo() << "\n";
    FreeExpr(expression);
  }
  CloseArea();
  return found ? kExitOk : kExitNotFound;
}

int IndexCommand(const std::string& table, const std::vector<std::string>& lines,
                 const std::vector<std::string>& added_lines, const std::string& dropped) {
  if (lines.size() % 2 != 0 || (lines.empty() && added_lines.empty() && dropped.empty())) {
    std::fprintf(stderr, "sorvel: tags come as pairs of a tag line and a FOR line (empty for none)\n");
    return kExitUsage;
  }
  // Tags and conditions are expressions over the table's text, so they are written in it.
  OpenTable(table, TableUse::kExclusive);
  std::vector<TagDefinition> replaced, added;
  for (auto [from, into] : {std::pair{&lines, &replaced}, std::pair{&added_lines, &added}}) {
    for (size_t n = 0; n + 1 < from->size(); n += 2) {
      std::string tag_line, for_line, lacking;
      if (!TableTextOf((*from)[n], tag_line, lacking) || !TableTextOf((*from)[n + 1], for_line, lacking)) {
        std::fprintf(stderr, "sorvel: %s cannot hold %s in the tag %s\n", PageName().c_str(),
                     lacking.c_str(), (*from)[n].c_str());
        return kExitUsage;
      }
      TagDefinition definition;
      if (!TagDefinitionFromLines(tag_line, for_line, definition)) {
        std::fprintf(stderr, "sorvel: not a tag line NAME,D,U,KEY: %s\n", (*from)[n].c_str());
        return kExitUsage;
      }
      definition.name = UpperText(definition.name);
      into->push_back(definition);
    }
  }
  return WriteIndexTags(table, replaced, added, dropped);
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
