// csv_reader: feeding libcsv a line at a time, so a row's line number is known.
#include "tools/sorvel/csv_reader.h"

#include <algorithm>
#include <cstdlib>

namespace sorvel::tool {
namespace {

// Turns libcsv's callbacks into rows a caller can ask for one by one. Next feeds the parser one
// line at a time; EndField and EndRow, called from inside that, fill the row at ready_[made_] and
// count it when it is complete. Next then gives out rows from taken_ onward, and both indexes
// return to 0 once they meet.
int NoSpaces(unsigned char) { return 0; }

std::string Why(csv_parser& parser) {
  const int error = csv_error(&parser);
  if (error == CSV_EPARSE) return "not well-formed CSV (a quote out of place or never closed)";
  return csv_strerror(error);
}

}  // namespace

CsvReader::CsvReader(std::FILE* file, char delimiter) : file_(file) {
  // The strict flags make a misplaced quote, or one still open at the end, an error.
  started_ = csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI) == 0;
  if (started_) {
    // Otherwise libcsv would strip blanks around unquoted fields.
    csv_set_space_func(&parser_, NoSpaces);
    csv_set_delim(&parser_, static_cast<unsigned char>(delimiter));
  }
}

CsvReader::~CsvReader() {
  if (started_) csv_free(&parser_);
  std::free(text_);
}

void CsvReader::EndField(void* text, size_t length, void* reader) {
  auto* self = static_cast<CsvReader*>(reader);
  if (self->made_ == self->ready_.size()) self->ready_.emplace_back();
  std::vector<std::string>& fields = self->ready_[self->made_].fields;
  if (self->field_count_ == fields.size()) fields.emplace_back();
  fields[self->field_count_++].assign(text ? static_cast<const char*>(text) : "", text ? length : 0);
}

void CsvReader::EndRow(int, void* reader) {
  auto* self = static_cast<CsvReader*>(reader);
  if (self->made_ == self->ready_.size()) self->ready_.emplace_back();
  CsvRow& row = self->ready_[self->made_++];
  // A reused row may hold more fields than this one has; the surplus is cut here.
  row.fields.resize(self->field_count_);
  self->field_count_ = 0;
  // A row ends on the line being fed; it started as many lines earlier as its fields hold breaks.
  size_t breaks = 0;
  for (const std::string& field : row.fields) {
    breaks += static_cast<size_t>(std::count(field.begin(), field.end(), '\n'));
  }
  row.line = self->line_ > breaks ? self->line_ - breaks : 1;
}

bool CsvReader::Fail(const std::string& why) {
  error_ = why;
  error_line_ = line_;
  finished_ = true;
  return false;
}

bool CsvReader::Next(CsvRow& row) {
  if (!started_) return Fail("out of memory");
  if (taken_ == made_) {
    // A row begun on the last line fed stays the one being made.
    if (made_ > 0 && made_ < ready_.size()) std::swap(ready_[0], ready_[made_]);
    taken_ = made_ = 0;
  }
  while (made_ == 0 && !finished_) {
    const ssize_t length = getline(&text_, &capacity_, file_);
    if (length < 0) {
      if (std::ferror(file_)) return Fail("the file cannot be read");
      finished_ = true;
      // A last line without a line break gets its row only here.
      if (csv_fini(&parser_, EndField, EndRow, this) != 0) {
        return Fail(Why(parser_));
      }
      break;
    }
    ++line_;
    const size_t used =
        csv_parse(&parser_, text_, static_cast<size_t>(length), EndField, EndRow, this);
    // libcsv stops early on an error, so a short count means failure.
    if (used != static_cast<size_t>(length)) return Fail(Why(parser_));
  }
  if (taken_ == made_) return false;
  std::swap(row, ready_[taken_++]);
  return true;
}

}  // namespace sorvel::tool
