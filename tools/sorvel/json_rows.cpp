// json_rows: cutting the array into its objects by their braces, each parsed by nlohmann::json.
#include "tools/sorvel/json_rows.h"

#include <cctype>
#include <nlohmann/json.hpp>

namespace sorvel::tool {

// Next reads its characters through here, which keeps line_ in step with the input for row starts
// and error lines.
int JsonRows::Get() {
  const int c = std::fgetc(file_);
  if (c == '\n') ++line_;
  return c;
}

// Setting finished_ makes later calls of Next return false at once, so the first error and its
// line are kept.
bool JsonRows::Fail(const std::string& why, size_t line) {
  error_ = why;
  error_line_ = line;
  finished_ = true;
  return false;
}

bool JsonRows::Next(JsonRow& row) {
  if (finished_) return false;
  int c = Get();
  while (c != EOF && std::isspace(c)) c = Get();
  if (!opened_) {
    // Each further byte is read only if the one before it matched; a partial mark leaves c at
    // 0xEF, which the bracket test then refuses.
    if (c == 0xEF && Get() == 0xBB && Get() == 0xBF) c = Get();  // a byte-order mark
    while (c != EOF && std::isspace(c)) c = Get();
    if (c != '[') return Fail("not a JSON array of records", line_);
    opened_ = true;
    c = Get();
    while (c != EOF && std::isspace(c)) c = Get();
    // The end of the array returns false without setting an error, which is how a caller tells it
    // from a failure.
    if (c == ']') return finished_ = true, false;
  } else {
    if (c == ']') return finished_ = true, false;
    if (c != ',') return Fail("not a JSON array of records (a comma or ] expected)", line_);
    c = Get();
    while (c != EOF && std::isspace(c)) c = Get();
  }
  if (c != '{') return Fail("not a JSON array of records (an object expected)", line_);
  const size_t start = line_;
  std::string text = "{";
  int depth = 1;
  // Braces inside strings must not count: in {"a":"}"} only the last one closes the record. An
  // escaped quote does not end the string.
  bool in_string = false, escaped = false;
  while (depth > 0) {
    c = Get();
    if (c == EOF) return Fail("the JSON text ends inside a record", start);
    text.push_back(static_cast<char>(c));
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  // Depth does not distinguish braces from brackets, so {"a":[1}} is cut out whole and refused
  // here. The false argument yields a discarded value instead of an exception.
  const nlohmann::json object = nlohmann::json::parse(text, nullptr, false);
  if (object.is_discarded() || !object.is_object()) return Fail("not well-formed JSON", start);
  row.line = start;
  row.members.clear();
  for (const auto& [name, value] : object.items()) {
    std::string member;
    if (value.is_string()) {
      member = value.get<std::string>();
    } else if (value.is_boolean()) {
      member = value.get<bool>() ? "true" : "false";
    } else if (value.is_number()) {
      member = value.dump();
    } else if (!value.is_null()) {
      // A nested array or object ends the reading altogether, not just this row. Null passes and
      // leaves the member's text empty.
      return Fail("the value of \"" + name + "\" is neither text, a number, true, false nor null", start);
    }
    row.members.emplace_back(name, member);
  }
  return true;
}

}  // namespace sorvel::tool
