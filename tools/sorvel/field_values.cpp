// field_values: checking values against their fields and putting them into the record.
#include "tools/sorvel/field_values.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include "dates/TimeDate.h"
#include "engine/SvUtils.h"
#include "engine/dbf4.h"
#include "engine/typed_record.h"
#include "engine/binary_fields.h"
#include "memo/Memo.h"
#include "tools/sorvel/utf8_text.h"
#include "tools/sorvel/binary_values.h"

namespace sorvel::tool {
namespace {

struct LogicalWord {
  const char* word;
  char stored;
};

constexpr LogicalWord kLogicalWords[] = {
    {"true", 'T'}, {"t", 'T'}, {"y", 'T'},  {"yes", 'T'}, {".t.", 'T'},
    {"false", 'F'}, {"f", 'F'}, {"n", 'F'}, {"no", 'F'},  {".f.", 'F'}, {"", ' '},
};

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// "AGE (N 5,1)". Built by appending: g++ 12 warns falsely about a chain of + here.
std::string Describe(const FieldDescriptor& field) {
  std::string text = StoredUtf8Of(field.name);
  text.append(" (").append(1, field.type).append(" ").append(std::to_string(field.length));
  if (field.type == 'N' || field.type == 'F') {
    text.append(",").append(std::to_string(field.decimals));
  }
  return text.append(")");
}


// A decimal number as the field stores it: rounded half away from zero to the field's decimals,
// right-aligned. False when it is no number or does not fit the width.
bool NumberText(const std::string& value, const FieldDescriptor& field, std::string& stored,
                std::string& problem) {
  std::string text = TrimBlanksAndControls(value);
  // No value is the blank field, which every dBase program reads as empty.
  if (text.empty()) {
    stored.assign(field.length, ' ');
    return true;
  }
  bool negative = false;
  if (text[0] == '-' || text[0] == '+') {
    negative = text[0] == '-';
    text.erase(0, 1);
  }
  const size_t point = text.find('.');
  std::string units = text.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
  if (units.empty() && fraction.empty()) units = "x";
  if (!AllDigits(units) || !AllDigits(fraction)) {
    problem = "not a number for " + Describe(field) + ": \"" + value + "\"";
    return false;
  }
  const size_t decimals = field.decimals;
  fraction.resize(std::max(fraction.size(), decimals + 1), '0');
  const bool round_up = fraction[decimals] >= '5';
  std::string digits = units + fraction.substr(0, decimals);
  if (round_up) IncrementDigits(digits);
  units = digits.substr(0, digits.size() - decimals);
  fraction = digits.substr(digits.size() - decimals);
  units.erase(0, std::min(units.find_first_not_of('0'), units.empty() ? 0 : units.size() - 1));
  if (units.empty()) units = "0";
  if (digits.find_first_not_of('0') == std::string::npos) negative = false;
  std::string number = (negative ? "-" : "") + units + (decimals ? "." + fraction : "");
  if (number.size() > field.length) {
    problem = "number too wide for " + Describe(field) + ": " + number;
    return false;
  }
  stored = std::string(field.length - number.size(), ' ') + number;
  return true;
}

// YYYY-MM-DD as YYYYMMDD; empty text is the blank date.
bool DateText(const std::string& value, const FieldDescriptor& field, std::string& stored,
              std::string& problem) {
  const std::string text = TrimBlanksAndControls(value);
  if (text.empty()) {
    stored.assign(field.length, ' ');
    return true;
  }
  const bool shaped = text.size() == 10 && text[4] == '-' && text[7] == '-' &&
                      AllDigits(text.substr(0, 4) + text.substr(5, 2) + text.substr(8, 2));
  if (!shaped || field.length < kStoredDateLength ||
      DayNumber(std::stoi(text.substr(0, 4)), std::stoi(text.substr(5, 2)),
                std::stoi(text.substr(8, 2))) == kNoDate) {
    problem = "not a date (YYYY-MM-DD) for " + Describe(field) + ": \"" + value + "\"";
    return false;
  }
  stored = text.substr(0, 4) + text.substr(5, 2) + text.substr(8, 2);
  stored.resize(field.length, ' ');
  return true;
}

bool StoredText(const FieldDescriptor& field, const std::string& value, std::string& stored,
                std::string& problem) {
  if (IsBinaryType(field)) return BinaryStoredBytes(field, value, stored, problem);
  switch (field.type) {
    case 'N':
    case 'F':
      return NumberText(value, field, stored, problem);
    case 'D':
      return DateText(value, field, stored, problem);
    case 'L': {
      const std::string word = Lower(TrimBlanksAndControls(value));
      for (const LogicalWord& w : kLogicalWords) {
        if (word == w.word) {
          stored.assign(field.length, ' ');
          if (!stored.empty()) stored[0] = w.stored;
          return true;
        }
      }
      problem = "not true or false for " + Describe(field) + ": \"" + value + "\"";
      return false;
    }
    case 'C': {
      std::string& text = stored;
      std::string lacking;
      if (!TableTextOf(value, text, lacking)) {
        problem = "text for " + Describe(field) + " " + Refusal(lacking);
        return false;
      }
      if (text.size() > field.length) {
        // A field's length counts bytes; where characters take several, so does the message.
        const auto characters = std::count_if(value.begin(), value.end(), [](char c) {
          return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        });
        const bool bytes = static_cast<size_t>(characters) != text.size();
        problem = "text too long for " + Describe(field) + ": " + std::to_string(text.size()) +
                  (bytes ? " bytes" : " characters");
        return false;
      }
      stored.resize(field.length, ' ');
      return true;
    }
    case 'M': {
      // The memo text itself, as the memo file stores it; it becomes a block number once
      // written there.
      std::string lacking;
      if (!StoredTextOf(value, stored, lacking)) {
        problem = "memo text for " + Describe(field) + " " + Refusal(lacking);
        return false;
      }
      return true;
    }
    default:
      problem = "the tool does not write " + Describe(field);
      return false;
  }
}

}  // namespace

int WritableField(const std::string& name, std::string& problem) {
  const int field = FieldNamed(name);
  if (field == 0 || name.empty() || name.size() > FieldNameLimit(CurrentWorkarea()->dbf.kind())) {
    problem = "no field \"" + name + "\" in " + CurrentWorkarea()->dbf.file_name;
    return 0;
  }
  if (FieldType(field) == 'M' && !SelectedMemoFile()) {
    problem = "memo field " + StoredUtf8Of(Field(field)) + " has no memo file to write to";
    return 0;
  }
  return field;
}

bool ParseAssignment(const std::string& assignment, FieldValue& value, std::string& problem) {
  const size_t equals = assignment.find('=');
  if (equals == std::string::npos) {
    problem = "a value is given as FIELD=VALUE: \"" + assignment + "\"";
    return false;
  }
  value.field = WritableField(assignment.substr(0, equals), problem);
  value.text = assignment.substr(equals + 1);
  if (value.field == 0) return false;
  // A memo's text may be long: FIELD=@file takes it from that file.
  if (FieldType(value.field) == 'M' && !value.text.empty() && value.text[0] == '@') {
    const std::string file = value.text.substr(1);
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      problem = "cannot read the memo text for " + StoredUtf8Of(Field(value.field)) + " from \"" +
                file + "\"";
      return false;
    }
    value.text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return true;
}

bool ParseDeleted(const std::string& text, bool& deleted) {
  const std::string word = Lower(TrimBlanksAndControls(text));
  deleted = word == "true";
  return deleted || word == "false" || word.empty();
}

namespace {

// The values put into the record, memo texts aside; false and the reason when one does not fit.
bool FillRecord(const std::vector<FieldValue>& values, std::vector<uint8_t>& record,
                std::vector<std::pair<int, std::string>>& memos, std::string& problem) {
  Workarea& area = *CurrentWorkarea();
  std::string stored;
  for (const FieldValue& value : values) {
    if (value.field == 0) {
      bool deleted = false;
      if (!ParseDeleted(value.text, deleted)) {
        problem = "not true or false for _deleted: \"" + value.text + "\"";
        return false;
      }
      record[0] = deleted ? kDeletedFlag : kActiveFlag;
      continue;
    }
    const FieldDescriptor& field = area.dbf.fields[value.field - 1];
    if (!StoredText(field, value.text, stored, problem)) return false;
    if (field.type == 'M') {
      memos.emplace_back(value.field, std::move(stored));
      continue;
    }
    std::copy(stored.begin(), stored.end(), record.begin() + field.offset);
    // A value given is no longer null.
    const DbfFile& dbf = area.dbf;
    if (size_t{dbf.null_flags_offset} + dbf.null_flags_length <= record.size()) {
      SetBitmapBit(record.data() + dbf.null_flags_offset, dbf.null_flags_length, field.null_bit, false);
    }
  }
  return true;
}

// The record as written from its typed record: what APPEND and REPLACE store.
std::vector<uint8_t> ThroughTyped(const std::vector<uint8_t>& record) {
  const Workarea& area = *CurrentWorkarea();
  std::vector<uint8_t> typed(area.layout.size);
  std::vector<uint8_t> written = record;
  RecordToTyped(area.layout, record.data(), typed.data(), nullptr);
  TypedToRecord(area.layout, typed.data(), written.data());
  return written;
}

// Whether each value comes back from the typed record unchanged; false and the reason when one
// does not.
bool CheckThroughTyped(const std::vector<FieldValue>& values, const std::vector<uint8_t>& record,
                       std::string& problem) {
  const Workarea& area = *CurrentWorkarea();
  const std::vector<uint8_t> written = ThroughTyped(record);
  for (const FieldValue& value : values) {
    if (value.field == 0) continue;
    const FieldDescriptor& field = area.dbf.fields[value.field - 1];
    if (field.type == 'M') continue;
    if (!std::equal(record.begin() + field.offset, record.begin() + field.offset + field.length,
                    written.begin() + field.offset)) {
      problem = "value for " + Describe(field) + " cannot be stored as given: \"" + value.text +
                "\"";
      return false;
    }
  }
  return true;
}

// The record with the values in it, memo texts aside; false and the reason when one does not fit.
bool BuildRecord(const std::vector<FieldValue>& values, std::vector<uint8_t>& record,
                 std::vector<std::pair<int, std::string>>& memos, std::string& problem) {
  // The record is written from the typed record: each value must come back from it unchanged.
  return FillRecord(values, record, memos, problem) && CheckThroughTyped(values, record, problem);
}

// The typed record gives every record back as it was but one whose text-coded fields are all
// blank, a cleared record, where numbers, logicals and memo numbers become 0 and F.
bool TypedMayChange(const std::vector<uint8_t>& record) {
  for (const TypedSlot& slot : CurrentWorkarea()->layout.slots) {
    if (slot.coding != FieldCoding::kText || slot.kind == SlotKind::kVarText) continue;
    const auto field = record.begin() + slot.record_offset;
    if (std::any_of(field, field + slot.length, [](uint8_t b) { return b != ' '; })) return false;
  }
  return true;
}

// Memo texts appended to the memo file, their block numbers put into the record.
void PutMemoBlocks(const std::vector<std::pair<int, std::string>>& memos, std::vector<uint8_t>& record) {
  const Workarea& area = *CurrentWorkarea();
  for (const auto& [field_number, text] : memos) {
    const FieldDescriptor& field = area.dbf.fields[field_number - 1];
    const int32_t block = WriteMemo(text, false);
    if (field.coding != FieldCoding::kText) {
      // Visual FoxPro keeps the block number in four bytes.
      WriteBinaryInteger(record.data() + field.offset, field.coding, block);
      continue;
    }
    // No memo is a blank field, as other programs write it (some cannot read a 0 there).
    const std::string number = block == 0 ? std::string(field.length, ' ') : IntToText(block, field.length);
    std::copy(number.end() - field.length, number.end(), record.begin() + field.offset);
  }
}

}  // namespace

bool CheckValues(const std::vector<FieldValue>& values, std::string& problem) {
  std::vector<uint8_t> record = CurrentWorkarea()->dbf.record;
  std::vector<std::pair<int, std::string>> memos;
  return BuildRecord(values, record, memos, problem);
}

bool PutValues(const std::vector<FieldValue>& values, std::string& problem) {
  Workarea& area = *CurrentWorkarea();
  std::vector<uint8_t> record = area.dbf.record;
  std::vector<std::pair<int, std::string>> memos;
  if (!BuildRecord(values, record, memos, problem)) return false;
  PutMemoBlocks(memos, record);
  area.dbf.record = std::move(record);
  sorvel::RecordToTyped();
  return true;
}

bool PrepareValues(const std::vector<FieldValue>& values, PreparedRecord& record, std::string& problem) {
  record.bytes = record.blank;
  record.memos.clear();
  // Only a cleared record can change through the typed record.
  return FillRecord(values, record.bytes, record.memos, problem) &&
         (!TypedMayChange(record.bytes) || CheckThroughTyped(values, record.bytes, problem));
}

void FinishRecord(PreparedRecord& record) {
  PutMemoBlocks(record.memos, record.bytes);
  if (TypedMayChange(record.bytes)) record.bytes = ThroughTyped(record.bytes);
}

}  // namespace sorvel::tool
