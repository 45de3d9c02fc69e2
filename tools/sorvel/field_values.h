// field_values: values given to the tool (on the command line or in CSV) put into the selected
// workarea's record, in the forms dump prints: C text as UTF-8, N and F as decimal numbers, L true
// or false (T, F, Y, N too), D as YYYY-MM-DD, empty for a blank date. Everything is checked
// before a record is changed, so a value that does not fit never reaches the file.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sorvel::tool {

// One value for one field of the selected workarea; field 0 is the deletion flag.
struct FieldValue {
  int field = 0;
  std::string text;
};

// "NAME=VALUE" as a value for the named field, "MEMO=@file" the memo text in that file; false and
// the reason in `problem` when there is no such field, the file cannot be read or the text is no
// assignment.
bool ParseAssignment(const std::string& assignment, FieldValue& value, std::string& problem);
// The field of that name in the selected workarea, or 0 and the reason in `problem`; a memo field
// needs the table's memo file.
int WritableField(const std::string& name, std::string& problem);
// The deletion flag from "true" or "false" (the _deleted column of dump).
bool ParseDeleted(const std::string& text, bool& deleted);

// Whether every value fits its field; nothing is written.
bool CheckValues(const std::vector<FieldValue>& values, std::string& problem);
// Puts the values into the record buffer of the selected workarea (memo texts are appended to the
// memo file first, their block numbers go into the record) and fills the typed record from it;
// false and the reason, with nothing written, when a value does not fit its field.
bool PutValues(const std::vector<FieldValue>& values, std::string& problem);

// A record for appending (the import), built from values without going through the typed
// record: the bytes PutValues and APPEND would store, byte for byte.
struct PreparedRecord {
  std::vector<uint8_t> blank;  // the record ClearRecord leaves, where each record starts
  std::vector<uint8_t> bytes;
  std::vector<std::pair<int, std::string>> memos;  // field number, the memo text as stored
};
// The values put into a copy of the blank record, checked as PutValues checks them; false and the
// same reason, with nothing written, when a value does not fit its field.
bool PrepareValues(const std::vector<FieldValue>& values, PreparedRecord& record, std::string& problem);
// Writes the memo texts to the memo file and their block numbers into the record, which then
// holds what APPEND would store for it.
void FinishRecord(PreparedRecord& record);

}  // namespace sorvel::tool
