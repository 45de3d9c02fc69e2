// import_command: rows appended to a table, the whole input under one append lock. The input is
// CSV (a header row names the fields; another delimiter with --delimiter) or the JSON array dump
// prints; "-" reads standard input. Dump's _recno column is passed over, its _deleted column sets
// the deletion flag. By default a row that cannot be stored undoes the whole import: the records
// it added lose their index entries and the table is cut back to its former count, still under
// the append lock. A killed import is undone the same way by the next command (import_note.h).
// --keep-going reports such rows with their line numbers and goes on. Memo texts
// go to the memo file only once their whole row has been checked. Each value becomes its field's
// bytes once (field_values.h) and the records go to the table a run at a time (append_run.h).
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>

#include "engine/SvUtils.h"
#include "engine/dbf4.h"
#include "engine/svcommon.h"
#include "engine/svdbflow.h"
#include "index/svndx.h"
#include "tools/sorvel/append_run.h"
#include "tools/sorvel/commands.h"
#include "tools/sorvel/csv_reader.h"
#include "tools/sorvel/edit_session.h"
#include "tools/sorvel/field_values.h"
#include "tools/sorvel/import_note.h"
#include "tools/sorvel/json_rows.h"
#include "tools/sorvel/progress.h"
#include "tools/sorvel/table_access.h"
#include "tools/sorvel/utf8_text.h"

namespace sorvel::tool {
namespace {

constexpr int kSkippedColumn = -1;
constexpr int kDeletedColumn = 0;

struct FileCloser {
  void operator()(std::FILE* file) const {
    if (file != stdin) std::fclose(file);
  }
};

std::string AtLine(size_t line, const std::string& problem) {
  return "line " + std::to_string(line) + ": " + problem;
}

// One input row: where it starts and its values; a JSON row names each value, a CSV row's values
// are named by the header.
struct ImportRow {
  size_t line = 0;
  std::vector<std::string> names;
  std::vector<std::string> texts;
};

// Rows from CSV (names from the header row) or JSON (names from each object's members).
class RowSource {
 public:
  RowSource(std::FILE* file, bool json, char delimiter) {
    if (json) {
      json_ = std::make_unique<JsonRows>(file);
    } else {
      csv_ = std::make_unique<CsvReader>(file, delimiter);
    }
  }
  // The CSV header; false and why when there is none.
  bool Start(std::string& problem) {
    if (!csv_) return true;
    CsvRow row;
    if (!csv_->Next(row)) {
      problem = csv_->error().empty() ? "the input has no header row" : AtLine(csv_->error_line(), csv_->error());
      return false;
    }
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (!row.fields.empty() && row.fields[0].starts_with(kByteOrderMark)) row.fields[0].erase(0, kByteOrderMark.size());
    header_ = row.fields;
    header_line_ = row.line;
    return true;
  }
  bool Next(ImportRow& row, std::string& problem) {
    if (json_) {
      JsonRow object;
      if (!json_->Next(object)) return Stop(json_->error(), json_->error_line(), problem);
      row.line = object.line;
      row.names.clear();
      row.texts.clear();
      for (auto& [name, text] : object.members) {
        row.names.push_back(std::move(name));
        row.texts.push_back(std::move(text));
      }
      return true;
    }
    // The row's texts are swapped in: their space goes back to the reader for the next row.
    csv_row_.fields.swap(row.texts);
    const bool read = csv_->Next(csv_row_);
    csv_row_.fields.swap(row.texts);
    if (!read) return Stop(csv_->error(), csv_->error_line(), problem);
    row.line = csv_row_.line;
    row_problem_.clear();
    if (row.texts.size() != header_.size()) {
      row_problem_ = std::to_string(row.texts.size()) + " values for " + std::to_string(header_.size()) + " columns";
    }
    return true;
  }
  bool csv() const { return csv_ != nullptr; }
  const std::vector<std::string>& header() const { return header_; }
  size_t header_line() const { return header_line_; }
  // What is wrong with the row just read, whatever its values.
  const std::string& row_problem() const { return row_problem_; }

 private:
  static bool Stop(const std::string& error, size_t line, std::string& problem) {
    if (!error.empty()) problem = AtLine(line, error);
    return false;
  }
  std::unique_ptr<CsvReader> csv_;
  std::unique_ptr<JsonRows> json_;
  CsvRow csv_row_;
  std::vector<std::string> header_;
  size_t header_line_ = 1;
  std::string row_problem_;
};

// The field of each column name, kSkippedColumn for _recno and (with --ignore-unknown) names
// that are no field; false and the reason for a name that is no writable field.
class ColumnMap {
 public:
  explicit ColumnMap(bool ignore_unknown) : ignore_unknown_(ignore_unknown) {}
  bool FieldOf(const std::string& name, int& field, std::string& problem) {
    const auto known = fields_.find(name);
    if (known != fields_.end()) return field = known->second, true;
    const std::string upper = UpperText(name);
    field = kSkippedColumn;
    if (upper == "_DELETED") {
      field = kDeletedColumn;
    } else if (upper != "_RECNO") {
      field = WritableField(name, problem);
      if (field == 0) {
        if (!ignore_unknown_ || FieldNamed(name) != 0) return false;
        problem.clear();
        field = kSkippedColumn;
      }
    }
    fields_[name] = field;
    return true;
  }
  // The fields of the header's columns, found once for every row; false and the reason for a
  // name that is no writable field.
  bool TakeHeader(const std::vector<std::string>& header, std::string& problem) {
    header_fields_.clear();
    for (const std::string& name : header) {
      int field = 0;
      if (!FieldOf(name, field, problem)) return false;
      header_fields_.push_back(field);
    }
    // A field given twice refuses every row, as it would row by row.
    header_problem_.clear();
    for (size_t i = 0; i < header_fields_.size() && header_problem_.empty(); ++i) {
      if (Repeats(header_fields_, i)) header_problem_ = GivenTwice(header[i]);
    }
    return true;
  }
  // The values of one row for their fields (a CSV row's named by the header); false and the
  // reason when a name is no field or a field is given twice. The row's texts are moved out.
  bool Values(ImportRow& row, bool by_header, std::vector<FieldValue>& values, std::string& problem) {
    if (!by_header) {
      row_fields_.clear();
      for (const std::string& name : row.names) {
        int field = 0;
        if (!FieldOf(name, field, problem)) return false;
        row_fields_.push_back(field);
        if (Repeats(row_fields_, row_fields_.size() - 1)) {
          problem = GivenTwice(name);
          return false;
        }
      }
    } else if (!header_problem_.empty()) {
      problem = header_problem_;
      return false;
    }
    const std::vector<int>& fields = by_header ? header_fields_ : row_fields_;
    size_t used = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
      if (fields[i] == kSkippedColumn) continue;
      if (used == values.size()) values.emplace_back();
      values[used].field = fields[i];
      values[used].text.swap(row.texts[i]);
      ++used;
    }
    values.resize(used);
    return true;
  }

 private:
  // Whether column `i` names a field that an earlier column names.
  static bool Repeats(const std::vector<int>& fields, size_t i) {
    const auto earlier_end = fields.begin() + static_cast<std::ptrdiff_t>(i);
    return fields[i] != kSkippedColumn && std::find(fields.begin(), earlier_end, fields[i]) != earlier_end;
  }
  static std::string GivenTwice(const std::string& name) { return "column \"" + name + "\" is given twice"; }

  bool ignore_unknown_;
  std::map<std::string, int> fields_;
  std::vector<int> header_fields_;
  std::string header_problem_;
  std::vector<int> row_fields_;
};

bool LooksLikeJson(std::FILE* file, const std::string& source) {
  if (source.size() > 5 && UpperText(source.substr(source.size() - 5)) == ".JSON") return true;
  int c = std::fgetc(file);
  while (c == ' ' || c == '\t' || c == '\r' || c == '\n') c = std::fgetc(file);
  if (c != EOF) std::ungetc(c, file);
  return c == '[';
}

}  // namespace

int ImportCommand(const std::string& table, const std::string& source, const ImportOptions& options) {
  std::unique_ptr<std::FILE, FileCloser> file(source == "-" ? stdin : std::fopen(source.c_str(), "rb"));
  if (!file) {
    std::cerr << "sorvel: cannot open " << source << "\n";
    return kExitNotFound;
  }
  const bool json = LooksLikeJson(file.get(), source);
  OpenForEditing(table);
  RowSource rows(file.get(), json, options.delimiter);
  std::string problem;
  if (!rows.Start(problem)) return Refused(problem);
  ColumnMap columns(options.ignore_unknown);
  // The header's names are checked before anything is written.
  if (!columns.TakeHeader(rows.header(), problem)) return Refused(AtLine(rows.header_line(), problem));
  if (!WaitFor(ALock)) return LockFailed("append to " + table);
  const uint32_t former = RecCount();
  if (!WriteImportNote(former)) {
    Unlock();
    std::cerr << "sorvel: cannot write the note that makes the import all or none beside " << table << "\n";
    return kExitEngine;
  }
  uint32_t imported = 0, refused = 0;
  std::string failure, engine_failure;
  ImportRow row;
  std::vector<FieldValue> values;
  // Each value goes to its field's bytes once; records are appended a run at a time.
  PreparedRecord record;
  ClearRecord();
  record.blank = CurrentWorkarea()->dbf.record;
  AppendRun run;
  Progress progress("import", 0);
  auto append_run = [&] {
    std::string message;
    size_t line = 0;
    const bool appended = run.Flush(message, line);
    imported = run.appended();
    progress.Advance(imported + refused);
    if (appended) return true;
    std::cerr << message << "\n";
    engine_failure = "line " + std::to_string(line);
    return false;
  };
  while (rows.Next(row, problem)) {
    if (!rows.row_problem().empty()) {
      problem = rows.row_problem();
    } else if (columns.Values(row, rows.csv(), values, problem) && PrepareValues(values, record, problem)) {
      // Memo texts are written only now that the whole row has been checked.
      FinishRecord(record);
      run.Add(record.bytes, row.line);
      if (run.full() && !append_run()) break;
      continue;
    }
    if (!options.keep_going) {
      failure = AtLine(row.line, problem);
      break;
    }
    std::cerr << "sorvel: " << AtLine(row.line, problem) << "\n";
    ++refused;
    problem.clear();
  }
  // A source that is not well-formed ends the import as a bad row does.
  if (failure.empty() && !problem.empty()) failure = problem;
  if (engine_failure.empty() && (failure.empty() || options.keep_going)) append_run();
  int status = kExitOk;
  // All or none: what the import added is taken back, still under the append lock.
  auto undo = [&](const std::string& why, int exit_status) {
    const bool undone = CutBack(former);
    std::cerr << "sorvel: " << why << "\n";
    std::cerr << "sorvel: nothing imported; " << (undone ? "the table is as it was" : "the index may need sorvel reindex") << "\n";
    imported = 0;
    status = exit_status;
  };
  // A row the table or a tag could not take (a full disk) the engine has taken back itself.
  if (!engine_failure.empty() && options.keep_going) {
    std::cerr << "sorvel: " << engine_failure << " was not imported; the " << imported
              << " records before it are committed\n";
    status = kExitEngine;
  } else if (!engine_failure.empty()) {
    undo(engine_failure + " was not imported", kExitEngine);
  } else if (!failure.empty() && !options.keep_going) {
    undo(failure, kExitUsage);
  } else if (!failure.empty()) {
    std::cerr << "sorvel: " << failure << "\n";
    status = kExitUsage;
  } else if (refused > 0) {
    status = kExitUsage;
  }
  // The header counts the new records before the note goes: a kill from here on leaves them all,
  // for readers that trust the header too.
  if (status == kExitOk || options.keep_going) WriteDbfHeader(CurrentWorkarea()->dbf);
  RemoveImportNote();
  Unlock();
  CloseArea();
  std::cout << imported << " records imported";
  if (refused > 0) std::cout << ", " << refused << " rows refused";
  std::cout << "\n";
  return status;
}

}  // namespace sorvel::tool
