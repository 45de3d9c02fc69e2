// The subcommands of the sorvel tool. Each takes its parsed options and returns the exit status:
// 0 success, 1 not found, 2 usage (also a value that does not fit its field or a character its
// table's page cannot hold), 3 an engine failure (its full text already on standard error), 4 a
// lock another program holds. Text in and out is UTF-8 (table_text.h has the conversions).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "index/svndx.h"

namespace sorvel::tool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitNotFound = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitEngine = 3;
inline constexpr int kExitLockFailed = 4;

// One definition "name, C, 20, 0" exactly as the table will hold it; false and why for what the
// format cannot hold (it is refused, not corrected).
bool StrictFieldDefinition(const std::string& line, FieldDescriptor& field, std::string& problem);
// Field n of the selected workarea's current record in the form dump shows, which the values of
// append and import take back.
std::string ShownValue(int n);
// Copies every record into a new structure: fields added (definitions), dropped, renamed
// (OLD=NEW) or resized (definitions of existing fields); refused whole when a value no longer fits.
struct AlterChanges {
  std::vector<std::string> added, dropped, renamed, resized;
};
int AlterCommand(const std::string& table, const AlterChanges& changes);
// Refuses a definition the format cannot hold, and an existing table unless `force`. The new
// table's page is the --encoding choice (dbf4_settings.table_encoding), named in its language
// driver byte and, with `code_page_file`, in a .cpg file beside it.
int CreateCommand(const std::string& table, const std::vector<std::string>& definitions,
                  bool code_page_file, bool force);
int InfoCommand(const std::string& table, bool json);
int DumpRawCommand(const std::string& table);
struct DumpOptions {
  bool hide_deleted = false;
  std::string format = "text";  // "text", "csv" or "json"
  std::string order;            // a tag of the production index; empty: natural order
  std::string for_condition;    // a dBase condition the records listed meet; empty: all
  std::vector<std::string> fields;  // the fields shown, in this order; empty: all
  uint32_t recno = 0;           // only this record; 0: every record
  uint32_t limit = 0;           // at most this many records; 0: no limit
};
int DumpCommand(const std::string& table, const DumpOptions& options);
// The number of records a dump with the same options would list.
int CountCommand(const std::string& table, const DumpOptions& options);
int TagsCommand(const std::string& table);
// The first record whose key matches (with `all`, every one, in the tag's order).
int FindCommand(const std::string& table, const std::string& tag, const std::string& key, bool exact, bool all);

// Opens the production index of the table in workarea 1. A required one fails as the engine
// reports; otherwise only a table whose header says it has one tries, and a failure is shown as a
// warning, leaving natural order.
bool OpenProductionIndex(bool required);
// Opens the production index and makes the tag `name` control the order; a tag it does not have
// ends the command with no tag "NAME" and exit status 2.
void OrderByTag(const std::string& name);
// Builds the production index from pairs of lines "NAME,D,U,key" and FOR condition (or empty)
// and marks the table as having one; with `added` lines or a `dropped` tag, the stored tags change
// by those and the others are kept.
int IndexCommand(const std::string& table, const std::vector<std::string>& lines,
                 const std::vector<std::string>& added, const std::string& dropped);
// The production index written anew with the tags `replaced` (or the stored ones when `added` or
// `dropped` are given, changed by them); no tags left removes the index file.
int WriteIndexTags(const std::string& table, const std::vector<TagDefinition>& replaced,
                   const std::vector<TagDefinition>& added, const std::string& dropped);
// Rebuilds the named tags (every tag when none is named) from their stored definitions.
int ReindexCommand(const std::string& table, const std::vector<std::string>& names);
// Removes the deleted records (pack) or every record (zap): table, memo file and index written anew.
int PackCommand(const std::string& table);
int ZapCommand(const std::string& table);
// Makes the header's record count and the end-of-file byte agree with the records the file holds
// and rebuilds the production index.
int RepairCommand(const std::string& table);
// Verifies every tag of the production index against the table; one line per tag, 1 on a fault.
int CheckCommand(const std::string& table);
// record_number 0: the first record.
int EvalCommand(const std::string& table, const std::string& utf8_expression, int32_t record_number);
// assignments: FIELD=VALUE, values in the forms dump prints.
int AppendCommand(const std::string& table, const std::vector<std::string>& assignments);
struct ImportOptions {
  char delimiter = ',';         // between CSV fields
  bool ignore_unknown = false;  // columns that name no field are passed over
  bool keep_going = false;      // bad rows are reported and passed over; else they undo the import
};
// `source`: a CSV or JSON file, or "-" for standard input.
int ImportCommand(const std::string& table, const std::string& source, const ImportOptions& options);
int ReplaceCommand(const std::string& table, int64_t record_number,
                   const std::vector<std::string>& assignments);
int DeleteCommand(const std::string& table, int64_t record_number, bool deleted);
// Takes the record lock (or the append lock), prints "locked" and holds it for `seconds`.
int LockCommand(const std::string& table, int64_t record_number, bool append, double seconds);

struct LocateSwitches {
  bool nocase = false;
  bool exact = false;
  bool contained = false;
  bool all = false;  // every match, not only the first
};
int LocateCommand(const std::string& table, const std::string& field, const std::string& value,
                  const LocateSwitches& switches);

}  // namespace sorvel::tool
