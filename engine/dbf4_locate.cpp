// dbf4_locate: Locate and Continue. The scan reads the searched field of each record straight
// from the table file, a block of records at a time, and never builds the typed record of a
// record that does not match.
#include "engine/dbf4_locate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include "dates/TimeDate.h"
#include "engine/binary_fields.h"
#include "engine/dbf4_internal.h"
#include "engine/real6.h"
#include "engine/SvUtils.h"
#include "engine/svcommon.h"

namespace sorvel {
namespace {

// Both ways of looking up a field, LocateField and the further names of LocateFields, put this
// text in their failure messages.
constexpr const char* kLocateOperation = "Locate/Count/Sum";
// The reader divides this by the record length to size its block. Records of 100 bytes give 65536
// / 100 = 655 records a read, and the maximum with 1 keeps room for at least one whole record.
constexpr size_t kScanBlockBytes = 64 * 1024;
// The day number of the framework's date-time 0, 1899-12-30.
constexpr double kDateTimeEpochDayNumber = 2415019;

// The stored text of one field of records read in blocks straight from the file, as stored.
class StoredFieldReader {
 public:
  // Keeps references to the table and the descriptor, so both must outlive the reader. The record
  // length must not be zero.
  StoredFieldReader(DbfFile& dbf, const FieldDescriptor& field)
      : dbf_(dbf), field_(field),
        capacity_(std::max<uint32_t>(1, static_cast<uint32_t>(kScanBlockBytes / dbf.record_length))),
        block_(static_cast<size_t>(capacity_) * dbf.record_length) {}

  // False after reporting a read failure.
  bool Read(uint32_t record_number, std::string_view& text) {
    // The block holds records first_ to first_ + count_ - 1. The lower bound is tested first
    // because the unsigned subtraction would wrap for an earlier record. With first_ 1 and count_
    // 655, record 656 gives 655 >= 655 and is read anew; the initial count_ of 0 forces the first
    // read.
    if (record_number < first_ || record_number - first_ >= count_) {
      if (!Fill(record_number)) return false;
    }
    const size_t at = static_cast<size_t>(record_number - first_) * dbf_.record_length;
    // The text is a view into the block, good only until a later Read refills it.
    text = {reinterpret_cast<const char*>(block_.data()) + at + field_.offset, field_.length};
    return true;
  }

 private:
  bool Fill(uint32_t record_number) {
    // Asks for no more than the records left: with 1000 records and a capacity of 655, the second
    // read starts at 656 and wants 345. The record number must lie between 1 and the table's
    // record count, or the unsigned arithmetic wraps.
    const uint32_t wanted = std::min(capacity_, dbf_.record_count - record_number + 1);
    // Widened to 64 bits before the multiplication, so offsets beyond 4 GB do not overflow.
    const uint64_t offset =
        dbf_.header_length + static_cast<uint64_t>(record_number - 1) * dbf_.record_length;
    size_t received = 0;
    uint16_t failure = dbf_.file.ReadAt(offset, block_.data(),
                                        static_cast<size_t>(wanted) * dbf_.record_length, &received);
    // A short read counts only its whole records; a cut-off tail is ignored.
    count_ = static_cast<uint32_t>(received / dbf_.record_length);
    first_ = record_number;
    // A read that succeeds without yielding one whole record is made a failure, so Read never
    // hands out text the file did not supply.
    if (failure == 0 && count_ == 0) failure = code::kUnexpectedEof;
    if (failure != 0) {
      // Forgets whatever part arrived, so a later Read goes to the file again.
      count_ = 0;
      SetError(failure, "File:  " + dbf_.file_name + "  [Locate]");
      return false;
    }
    return true;
  }

  DbfFile& dbf_;
  const FieldDescriptor& field_;
  uint32_t capacity_;
  std::vector<uint8_t> block_;
  uint32_t first_ = 0;
  uint32_t count_ = 0;
};

// Compares a field's text with a prepared search text under the switches of locate_state.
class FieldMatcher {
 public:
  // The search text must have been through Prepared already: Matches puts only the stored side
  // into capitals.
  FieldMatcher(const FieldDescriptor& field, std::string search_text, bool stored_is_oem)
      : memo_(field.type == 'M'),
        binary_memo_(memo_ && field.coding != FieldCoding::kText && field.length == kBinaryIntegerSize),
        oem_(stored_is_oem),
        search_(std::move(search_text)) {}

  bool Matches(std::string_view stored) {
    // Visual FoxPro keeps the block number in four bytes rather than as text.
    if (binary_memo_) {
      // The number goes back to decimal text because MemoContains takes the block number in that
      // form for both kinds of memo field.
      const int32_t block = ReadBinaryInteger(reinterpret_cast<const uint8_t*>(stored.data()), FieldCoding::kFoxPro);
      return MemoContains(search_, std::to_string(block));
    }
    if (memo_) return MemoContains(search_, std::string(stored));
    const LocateState& s = locate_state;
    // By default the search text is compared with the start of the field: "SMI" matches "SMITH   "
    // because the stored text is cut to three characters. A stored text shorter than the search
    // text is left alone and so fails the comparison.
    if (!s.exact && !s.contained && stored.size() > search_.size()) {
      stored = stored.substr(0, search_.size());
    }
    // ASCII reads the same in both pages; only other bytes need the conversion.
    const bool convert = oem_ && std::any_of(stored.begin(), stored.end(), [](char c) {
      return static_cast<unsigned char>(c) >= 0x80;
    });
    if (convert || s.nocase) {
      // The view may point into the reader's block or the record buffer, so changes are made in a
      // copy. The copy is a member, which lets its storage be reused from record to record.
      scratch_.assign(stored);
      uint8_t* bytes = reinterpret_cast<uint8_t*>(scratch_.data());
      // Text on disk in the OEM page is compared as the ANSI text every reader sees.
      if (convert) OemToAnsiBytes(bytes, scratch_.size());
      // Capitals come after the page conversion, because kAnsiUpper is indexed by ANSI bytes.
      if (s.nocase) {
        for (size_t i = 0; i < scratch_.size(); ++i) bytes[i] = kAnsiUpper[bytes[i]];
      }
      stored = scratch_;
    }
    // When both switches are set, contained decides and exact has no effect on this comparison.
    return s.contained ? stored.find(search_) != std::string_view::npos : stored == search_;
  }

 private:
  bool memo_;
  bool binary_memo_;
  bool oem_;
  std::string search_;
  std::string scratch_;
};

// Without exact, trailing blanks go, so "SMITH   " becomes "SMITH" and also finds longer values
// that begin with it. With exact they stay and count in the comparison.
std::string Prepared(std::string text, bool nocase, bool exact) {
  if (!exact) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
  }
  return nocase ? UpperText(std::move(text)) : text;
}

// Moves to the last record and one step past it. The step is left out when the table has no
// records or GoBottom has already reached the end.
void EnterEndPosition() {
  GoBottom();
  if (RecCount() > 0 && !dEOF()) SKIP(1);
}

// LocateFrom; true when a record matched and became the current one.
bool ScanFrom(int32_t first, int field) {
  Workarea* area = AreaInUse("Locate");
  if (!area) return false;
  // Cleared because the loop below takes a nonzero code as a failure of the record just compared;
  // an older error would end the scan at once.
  error_state.ErrorCode = 0;
  DbfFile& dbf = area->dbf;
  // A field number of 0 comes from a LocateField that has reported its failure already.
  if (field < 1 || static_cast<size_t>(field) > dbf.fields.size()) {
    locate_state.search_field = 0;
    if (field != 0) {
      SetError(code::kInvalidParameter,
               "Invalid field number. [Locate(" + std::to_string(field) + ")]");
    }
    return false;
  }
  // Only a scan from record 1 prepares the search text and records the field. Later starts, as
  // from Continue, use the text as the first scan left it.
  if (first == 1) {
    locate_state.search_text =
        Prepared(std::move(locate_state.search_text), locate_state.nocase, locate_state.exact);
    locate_state.search_field = field;
  }
  const FieldDescriptor& descriptor = dbf.fields[field - 1];
  // Only character fields are converted from the OEM page here; MemoContains converts memo lines
  // itself.
  FieldMatcher matcher(descriptor, locate_state.search_text,
                       dbf.oem_codepage && descriptor.type == 'C');
  StoredFieldReader reader(dbf, descriptor);
  // Taken once, so records appended during the scan are not visited.
  const uint32_t count = RecCount();
  for (uint32_t r = static_cast<uint32_t>(std::max(first, 1)); r <= count; ++r) {
    std::string_view stored;
    const bool read = reader.Read(r, stored);
    const bool matched = read && matcher.Matches(stored);
    // A read failure, or a memo that cannot be searched, ends the scan where it stands.
    if (!read || error_state.ErrorCode != 0) {
      // Ends the search, so a following Continue reports an error instead of resuming.
      locate_state.search_field = 0;
      return false;
    }
    if (matched) {
      // Only a match moves the workarea. The search field stays set so that Continue can go on
      // from here, and a failed move is returned as not found.
      GO(static_cast<int32_t>(r));
      return error_state.ErrorCode == 0;
    }
  }
  // Running out of records leaves the workarea at the end position and closes the search.
  EnterEndPosition();
  locate_state.search_field = 0;
  return false;
}

// The field name of a LocateValue: trimmed, up to its first blank.
std::string FieldNameOf(const std::string& name) {
  // "TITLE EXACT" gives "TITLE". A name of blanks gives an empty string, which the callers test
  // for.
  std::string trimmed = TrimBlanksAndControls(name);
  return trimmed.substr(0, trimmed.find(' '));
}

// Text already wider than the field is not cut, so it cannot equal a stored value.
std::string RightAligned(std::string text, size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string RightPadded(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string FloatText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

// The time of day is dropped: 36526.75, 18:00 on 2000-01-01, becomes 36526 + 2415019 = 2451545.
double DayNumberOfDateTime(double days) { return std::trunc(days) + kDateTimeEpochDayNumber; }

std::string ValueText(const Variant& value) {
  switch (value.Type()) {
    case VarType::Null:
      return {};
    case VarType::Boolean:
      return value.AsBoolean() ? "T" : "F";
    case VarType::Integer:
      return std::to_string(value.AsInteger());
    case VarType::Float:
      return FloatText(value.AsDouble());
    case VarType::String:
      return value.AsString();
    case VarType::Date:
      return DayNumberToDisplay(DayNumberOfDateTime(value.AsDateTime()));
  }
  return {};
}

std::string DateSearchText(const Variant& value) {
  if (value.Type() == VarType::Date) return DayNumberToDtos(DayNumberOfDateTime(value.AsDateTime()));
  if (value.Type() == VarType::String) return DateToDtos(value.AsString());
  return std::string(kStoredDateLength, ' ');
}

// A number as TypedToRecord stores it; a value too wide for the field gets a text longer than
// the field, which matches nothing.
std::string NumberSearchText(const Variant& value, const FieldDescriptor& field) {
  long double number = 0;
  switch (value.Type()) {
    case VarType::Integer:
      number = static_cast<long double>(value.AsInteger());
      break;
    case VarType::Float:
      number = value.AsDouble();
      break;
    case VarType::Boolean:
      number = value.AsBoolean() ? 1 : 0;
      break;
    case VarType::String: {
      const FieldNumber read = ReadFieldNumber(TrimBlanksAndControls(value.AsString()));
      // Text that is no number is searched as given, right-aligned, rather than as zero.
      if (!read.readable) return RightAligned(value.AsString(), field.length);
      number = ValueOf(read);
      break;
    }
    // Null and date values keep the initial 0 and are searched as zero.
    default:
      break;
  }
  if (field.decimals > 0) {
    // Passing through the six-byte real gives the search text the same rounding as a stored value.
    uint8_t real[kReal6Size];
    LongDoubleToReal6(number, real);
    std::string text = Real6ToText(real, field.length, field.decimals);
    // An asterisk marks a value that did not fit. For a field of length 6 the result is seven
    // asterisks, so even a stored field of six asterisks does not match.
    if (text.find('*') != std::string::npos) return std::string(field.length + 1u, '*');
    return text;
  }
  // Halves round away from zero: 2.5 in a field of length 4 becomes "   3".
  return RightAligned(std::to_string(std::llround(number)), field.length);
}

bool Truth(const Variant& value) {
  switch (value.Type()) {
    case VarType::Boolean:
      return value.AsBoolean();
    case VarType::Integer:
    case VarType::Float:
      return value.AsDouble() != 0;
    case VarType::String:
      // The test for empty is needed: strchr also finds the terminating zero, so an empty string
      // would otherwise count as true.
      return !value.AsString().empty() && std::strchr("TtYy", value.AsString()[0]);
    default:
      return false;
  }
}

// LocateValue with a further test of each visible record the scan finds.
bool LocateValueWhere(const std::string& field_name, const Variant& value, bool nocase,
                      bool exact, const std::function<bool()>& also_matches) {
  const std::string name = FieldNameOf(field_name);
  if (name.empty()) return false;
  locate_state.search_text.clear();
  // Builds the word form LocateField parses, so this call sets the switches afresh and contained
  // is off.
  const int field = LocateField(name + (nocase ? " NOCASE" : "") + (exact ? " EXACT" : ""));
  if (field == 0) return false;
  locate_state.search_text = SearchTextOf(field, value);
  bool found = ScanFrom(1, field);
  while (found) {
    // ScanFrom has made the candidate the current record, so both tests look at that record. A
    // deleted record is passed over only while the workarea ignores deleted ones.
    if (IsVisible(*CurrentWorkarea()) && (!also_matches || also_matches())) return true;
    found = ScanFrom(static_cast<int32_t>(RecNo()) + 1, locate_state.search_field);
  }
  return false;
}

Variant ValueAt(const std::vector<Variant>& values, size_t i) {
  return i < values.size() ? values[i] : Variant();
}

// The result has at least one element, even for an empty string, so LocateFields can use names[0].
// "A;" gives "A" and an empty name.
std::vector<std::string> SplitNames(const std::string& names) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at = names.find(';'); at != std::string::npos; at = names.find(';', from)) {
    parts.push_back(names.substr(from, at - from));
    from = at + 1;
  }
  parts.push_back(names.substr(from));
  return parts;
}

}  // namespace

int LocateField(const std::string& field_words) {
  if (!AreaInUse(kLocateOperation)) return 0;
  error_state.ErrorCode = 0;
  // Capitals let the keywords be written in either case. The keywords must be removed before
  // FieldNo sees the text: "title nocase" sets nocase and leaves "TITLE".
  std::string text = UpperText(TrimBlanksAndControls(field_words));
  if (text.empty()) {
    SetError(code::kInvalidParameter,
             std::string("No field name specified [") + kLocateOperation + "]");
    return 0;
  }
  locate_state.nocase = RemoveKeyword(" NOCASE", text);
  locate_state.exact = RemoveKeyword(" EXACT", text);
  locate_state.contained = RemoveKeyword(" CONTAINED", text);
  const int field = FieldNo(text);
  if (field == 0) {
    SetError(code::kInvalidParameter,
             std::string("Unrecognized field name [") + kLocateOperation + "(" + field_words + ")]");
  }
  return field;
}

void LocateFrom(int32_t first, int field) { ScanFrom(first, field); }

void Continue() {
  if (locate_state.search_field == 0) {
    SetError(code::kInvalidParameter,
             "Call to CONTINUE not preceeded by call to LOCATE. [Continue]");
    return;
  }
  if (!AreaInUse("Continue")) return;
  // Resumes after the current record, not after the last match, so moving the workarea in between
  // changes where the scan goes on.
  ScanFrom(static_cast<int32_t>(RecNo()) + 1, locate_state.search_field);
}

bool Locate(const std::string& field_words, const std::string& text) {
  const int field = LocateField(field_words);
  if (field == 0) return false;
  // The text is taken as given, not put in the field's stored form: "42" does not match a stored "
  // 42" unless CONTAINED is set.
  locate_state.search_text = text;
  return ScanFrom(1, field);
}

std::string SearchTextOf(int n, const Variant& value) {
  Workarea* area = AreaInUse("Locate");
  if (!area || n < 1 || static_cast<size_t>(n) > area->dbf.fields.size()) return {};
  const FieldDescriptor& field = area->dbf.fields[n - 1];
  switch (field.type) {
    case 'D':
      return DateSearchText(value);
    case 'N':
    case 'F':
      return NumberSearchText(value, field);
    case 'L':
      return Truth(value) ? "T" : "F";
    case 'M':
      // Not padded, since a memo is searched for the text within a line.
      return ValueText(value);
    default:
      // Padded as the field stores it, so an exact search compares whole values.
      return RightPadded(ValueText(value), field.length);
  }
}

bool LocateValue(const std::string& field_name, const Variant& value, bool nocase, bool exact) {
  return LocateValueWhere(field_name, value, nocase, exact, nullptr);
}

bool LocateFields(const std::string& field_names, const std::vector<Variant>& values, bool nocase,
                  bool exact, bool stay) {
  if (!AreaInUse("LocateFields")) return false;
  // Remembered before the scan, which moves the workarea.
  const int32_t start = static_cast<int32_t>(RecNo());
  const std::vector<std::string> names = SplitNames(field_names);

  // Every further field must hold its value too, compared as its own scan would compare it.
  struct Other {
    int field;
    FieldMatcher matcher;
  };
  std::vector<Other> others;
  for (size_t i = 1; i < names.size(); ++i) {
    const std::string name = FieldNameOf(names[i]);
    const int field = name.empty() ? 0 : FieldNo(name);
    if (field == 0) {
      SetError(code::kInvalidParameter, std::string("Unrecognized field name [") +
                                            kLocateOperation + "(" + names[i] + ")]");
      return false;
    }
    // Prepared gets the switches as arguments because locate_state does not hold them until
    // LocateValueWhere calls LocateField. The matchers read locate_state only when they compare,
    // which is after that.
    others.push_back({field, FieldMatcher(CurrentWorkarea()->dbf.fields[field - 1],
                                          Prepared(SearchTextOf(field, ValueAt(values, i)),
                                                   nocase, exact),
                                          false)});
  }
  const auto all_others_match = [&] {
    for (Other& other : others) {
      if (!other.matcher.Matches(FieldText(other.field))) return false;
    }
    return true;
  };
  const bool found =
      LocateValueWhere(names[0], ValueAt(values, 0), nocase, exact, all_others_match);
  // Returns to the starting record unless a match is to be kept; a start that is no longer a
  // record, such as the end position, becomes the end position again.
  if (!(found && stay) && !GoIfInRange(start)) EnterEndPosition();
  return found;
}

bool MemoContains(const std::string& search_text, const std::string& stored) {
  if (!memo_hooks.MemoTextDevice) {
    SetError(code::kInvalidParameter, "MEMO unit not linked in [Count/Sum/Continue]");
    return false;
  }
  const int32_t block = TextToInt(stored);
  // A block number of zero or less means there is no memo text, which is no match and no error.
  if (block <= 0) return false;
  std::vector<std::string> lines;
  if (!memo_hooks.MemoTextDevice(block, lines)) return false;
  // Memo text is stored in the table's code page.
  const bool oem = CurrentWorkarea() && CurrentWorkarea()->dbf.oem_codepage;
  // Each line is tested alone, so text running over a line end is not found. Conversion precedes
  // capitals, as in Matches, and exact plays no part.
  for (std::string& line : lines) {
    if (oem) OemToAnsiBytes(reinterpret_cast<uint8_t*>(line.data()), line.size());
    if (locate_state.nocase) line = UpperText(std::move(line));
    if (line.find(search_text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace sorvel
