// json_rows: the records of a JSON array of objects (what dump --format json prints), read one
// object at a time so that a large file never has to fit in memory. Each member becomes a column
// name and its value the text the tool's value forms take: strings as they are, numbers as
// decimal text, true and false, null as an empty value.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace sorvel::tool {

struct JsonRow {
  size_t line = 0;  // where the object starts, from 1
  std::vector<std::pair<std::string, std::string>> members;
};

class JsonRows {
 public:
  explicit JsonRows(std::FILE* file) : file_(file) {}
  // The next object; false at the end of the array, or when the text is not such an array (then
  // error() says why and error_line() where).
  bool Next(JsonRow& row);
  const std::string& error() const { return error_; }
  size_t error_line() const { return error_line_; }

 private:
  int Get();
  bool Fail(const std::string& why, size_t line);

  std::FILE* file_;
  size_t line_ = 1;
  bool opened_ = false;
  bool finished_ = false;
  std::string error_;
  size_t error_line_ = 0;
};

}  // namespace sorvel::tool
