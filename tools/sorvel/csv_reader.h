// csv_reader: the rows of a CSV file (RFC 4180: comma-separated or another delimiter, fields in double quotes may hold
// commas, doubled quotes and line breaks), read through libcsv one row at a time, each with the
// line it starts on. Blanks around fields are kept: they may be part of a value.
#pragma once

#include <csv.h>

#include <cstdio>
#include <string>
#include <vector>

namespace sorvel::tool {

struct CsvRow {
  size_t line = 0;  // where the row starts, from 1
  std::vector<std::string> fields;
};

class CsvReader {
 public:
  explicit CsvReader(std::FILE* file, char delimiter = ',');
  ~CsvReader();
  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;

  // The next row, swapped into `row`; false at the end of the file, or when the file is not well-formed CSV (then
  // error() says why and error_line() where).
  bool Next(CsvRow& row);
  const std::string& error() const { return error_; }
  size_t error_line() const { return error_line_; }

 private:
  static void EndField(void* text, size_t length, void* reader);
  static void EndRow(int terminator, void* reader);
  bool Fail(const std::string& why);

  std::FILE* file_;
  char* text_ = nullptr;  // the line being fed, from getline
  size_t capacity_ = 0;
  csv_parser parser_{};
  bool started_ = false;
  bool finished_ = false;
  size_t line_ = 0;  // the line fed last
  // Rows parsed, those from taken_ to made_ not yet given out; a row given out is swapped for the
  // caller's previous one, so the texts' space is used again and a row costs no allocation.
  std::vector<CsvRow> ready_;
  size_t taken_ = 0;
  size_t made_ = 0;
  size_t field_count_ = 0;  // the fields of the row being parsed
  std::string error_;
  size_t error_line_ = 0;
};

}  // namespace sorvel::tool
