// index_commands: the tags of a table's production index, the record a tag finds, building and
// checking the production index, and opening it for the other commands.
#include <cstdio>
#include <iostream>
#include <map>

#include "engine/SvUtils.h"
#include "engine/codepage.h"
#include "engine/dbf4.h"
#include "engine/file_names.h"
#include "engine/svcommon.h"
#include "index/svndx.h"
#include "index/tag_check.h"
#include "tools/sorvel/commands.h"
#include "tools/sorvel/expression.h"
#include "tools/sorvel/table_access.h"

namespace sorvel::tool {
namespace {

// Command-line text is UTF-8; keys are compared in the table's own code page.
std::string Utf8ToAnsi(const std::string& text) {
  static const std::map<std::string, char> ansi_of = [] {
    std::map<std::string, char> map;
    for (int byte = 255; byte >= 1; --byte) map[AnsiToUtf8(std::string(1, static_cast<char>(byte)))] = static_cast<char>(byte);
    return map;
  }();
  std::string result;
  for (size_t at = 0; at < text.size();) {
    size_t length = 1;
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead >= 0xF0) length = 4;
    else if (lead >= 0xE0) length = 3;
    else if (lead >= 0xC0) length = 2;
    const auto found = ansi_of.find(text.substr(at, length));
    result += found != ansi_of.end() ? found->second : '?';
    at += length;
  }
  return result;
}

void UseForReading(const std::string& table) {
  // Read-only and shared: looking at a table never changes it or keeps others out.
  OpenTable(table, TableUse::kRead);
}

}  // namespace

bool OpenProductionIndex(bool required) {
  Workarea* area = CurrentWorkarea();
  if (!area || (!required && !HasProductionIndex(area->dbf))) return false;
  if (required) return SetIndexTo("");
  try {
    CheckErrorsOff quiet;
    if (SetIndexTo("")) return true;
  } catch (const ESorvelError&) {
  }
  std::fprintf(stderr, "sorvel: the production index was not opened: %s\n",
               TakeErrorMessage().c_str());
  error_state.ErrorCode = 0;
  return false;
}

void OrderByTag(const std::string& name) {
  OpenProductionIndex(true);
  for (int n = 1; n <= TagCount(); ++n) {
    if (TagName(n) == UpperText(name)) {
      SetOrderToTag(name);
      return;
    }
  }
  std::cerr << "sorvel: no tag \"" << name << "\"\n";
  throw ToolExit{kExitUsage};
}

int TagsCommand(const std::string& table) {
  UseForReading(table);
  std::vector<std::string> lines;
  ListTags(lines, BaseNameOf(CurrentWorkarea()->dbf.file_name));
  CloseArea();
  if (lines.empty()) {
    std::fprintf(stderr, "sorvel: %s has no index tags\n", table.c_str());
    return kExitNotFound;
  }
  for (const std::string& line : lines) std::cout << AnsiToUtf8(line) << "\n";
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
  const std::string search = Utf8ToAnsi(key);
  Find(search);
  const bool found = index_search.IndexFound;
  if (found) std::cout << RecNo() << "\n";
  if (found && all) {
    // The records after it in the tag's order that match the same way.
    CompiledExpr* expression = Compile(KeyExpressionOf(tag), false);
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
  std::vector<TagDefinition> replaced, added;
  for (auto [from, into] : {std::pair{&lines, &replaced}, std::pair{&added_lines, &added}}) {
    for (size_t n = 0; n + 1 < from->size(); n += 2) {
      TagDefinition definition;
      if (!TagDefinitionFromLines(Utf8ToAnsi((*from)[n]), Utf8ToAnsi((*from)[n + 1]), definition)) {
        std::fprintf(stderr, "sorvel: not a tag line NAME,D,U,KEY: %s\n", (*from)[n].c_str());
        return kExitUsage;
      }
      definition.name = UpperText(definition.name);
      into->push_back(definition);
    }
  }
  return WriteIndexTags(table, replaced, added, dropped);
}

int CheckCommand(const std::string& table) {
  UseForReading(table);
  OpenProductionIndex(true);
  const std::vector<TagCheck> checks = CheckIndexTags();
  CloseArea();
  bool sound = true;
  for (const TagCheck& check : checks) {
    sound = sound && check.fault.empty();
    std::cout << check.name << ": " << check.entries << " entries, "
              << (check.fault.empty() ? "ok" : AnsiToUtf8(check.fault)) << "\n";
  }
  return sound ? kExitOk : kExitNotFound;
}

}  // namespace sorvel::tool
