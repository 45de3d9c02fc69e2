// dump_command: the records of a table read through a workarea and its typed record, as text, CSV
// or JSON. Values: C without trailing blanks, N and F as numbers, L true or false, D as YYYY-MM-DD
// (empty or null when blank), M the memo text (empty or null for no memo; the block number when
// the table has no memo file), I + B O Y as numbers (currency with its four decimals in text),
// T @ as YYYY-MM-DDTHH:MM:SS[.mmm] (empty or null for none), V as text, Q as hexadecimal bytes;
// a null value (Visual FoxPro's _NullFlags) is empty or null. Text and names leave the tool as
// UTF-8, whatever the table's page.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/binary_fields.h"
#include "engine/dbf4.h"
#include "engine/file_names.h"
#include "engine/real6.h"
#include "engine/svcommon.h"
#include "index/svndx.h"
#include "memo/Memo.h"
#include "tools/sorvel/commands.h"
#include "tools/sorvel/expression.h"
#include "tools/sorvel/progress.h"
#include "tools/sorvel/table_access.h"
#include "tools/sorvel/utf8_text.h"

namespace sorvel::tool {
namespace {

using Json = nlohmann::ordered_json;

// One field's value of the current record: its text for people and CSV, its JSON value.
struct Value {
  std::string text;
  Json json;
};

int32_t Int32At(const uint8_t* slot) {
  int32_t value;
  std::memcpy(&value, slot, sizeof value);
  return value;
}

std::string Trimmed(std::string_view text) {
  size_t first = 0, last = text.size();
  while (first < last && (text[first] == ' ' || text[first] == '\0')) ++first;
  while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\0')) --last;
  return std::string(text.substr(first, last - first));
}

// A number as JSON: an integer when it is one, else a double; null when it is no number.
Json NumberJson(const std::string& text) {
  const FieldNumber number = ReadFieldNumber(text);
  if (!number.readable) return text.empty() ? Json(0) : Json(nullptr);
  if (number.fits_units && number.fraction_digits == 0) {
    if (!number.negative) return Json(number.units);
    if (number.units <= static_cast<uint64_t>(INT64_MAX)) {
      return Json(-static_cast<int64_t>(number.units));
    }
  }
  return Json(std::strtod(text.c_str(), nullptr));
}

Value NumberValue(int n, const FieldDescriptor& field, const uint8_t* slot) {
  std::string text;
  if (FieldInexact(n)) {
    // The slot holds only the nearest value it can; the stored text is the exact one.
    text = Trimmed(FieldText(n));
  } else if (field.decimals > 0) {
    text = Trimmed(Real6ToText(slot, field.length, field.decimals));
  } else {
    text = std::to_string(Int32At(slot));
  }
  return {text, NumberJson(text)};
}

template <typename T>
T SlotAs(const uint8_t* slot) {
  T value;
  std::memcpy(&value, slot, sizeof value);
  return value;
}

std::string Hex(const uint8_t* bytes, size_t count) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 15]);
  }
  return text;
}

// The values of the binary field types; false for a type of the text kinds.
bool BinaryValue(const FieldDescriptor& field, const uint8_t* slot, Value& value) {
  switch (field.type) {
    case 'I':
    case '+':
      value = {std::to_string(Int32At(slot)), Int32At(slot)};
      return true;
    case 'B':
    case 'O': {
      const double number = SlotAs<double>(slot);
      const Json json = number;
      value = {json.dump(), json};
      return true;
    }
    case 'Y': {
      // Exact in the text; JSON's numbers are doubles, exact to 15 digits.
      const std::string text = CurrencyText(SlotAs<int64_t>(slot));
      value = {text, Json(std::strtod(text.c_str(), nullptr))};
      return true;
    }
    case 'T':
    case '@': {
      const std::string text = DateTimeIsoText({Int32At(slot), Int32At(slot + 4)});
      value = {text, text.empty() ? Json(nullptr) : Json(text)};
      return true;
    }
    case 'V': {
      // Held as stored: binary fields pass the page conversion of the records by.
      const std::string text = StoredUtf8Of(std::string_view(reinterpret_cast<const char*>(slot) + 1, slot[0]));
      value = {text, text};
      return true;
    }
    case 'Q': {
      const std::string text = Hex(slot + 1, slot[0]);
      value = {text, text};
      return true;
    }
    default:
      return false;
  }
}

Value FieldValue(int n, const FieldDescriptor& field) {
  const uint8_t* slot = FieldAddress(n);
  if (FieldIsNull(n)) return {"", nullptr};
  if (Value value; BinaryValue(field, slot, value)) return value;
  switch (field.type) {
    case 'N':
    case 'F':
      return NumberValue(n, field, slot);
    case 'L':
      return slot[0] ? Value{"true", true} : Value{"false", false};
    case 'M': {
      // A table that declares no memo file keeps only the block number to show.
      if (!SelectedMemoFile()) return {std::to_string(Int32At(slot)), Int32At(slot)};
      // Read as stored and shown through the table's page, whatever bytes it holds.
      const std::optional<std::string> memo = ReadMemo(Int32At(slot), false);
      if (!memo) return {"", nullptr};
      const std::string text = StoredUtf8Of(*memo);
      return {text, text};
    }
    case 'D': {
      // The tool's display settings are YYYY.MM.DD with the century (see main).
      std::string date(reinterpret_cast<const char*>(slot) + 1, slot[0]);
      if (date.find_first_not_of(" .") == std::string::npos) return {"", nullptr};
      for (char& c : date) c = c == '.' ? '-' : c;
      return {date, date};
    }
    default: {
      // The slot holds the whole field; its length byte stops at 255.
      std::string text(reinterpret_cast<const char*>(slot) + 1, field.length);
      while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
      text = Utf8Of(text);
      return {text, text};
    }
  }
}

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted.push_back('"');
    quoted.push_back(c);
  }
  return quoted + "\"";
}

// JSON member names: the field names, with a suffix for a name that occurs again.
std::vector<std::string> MemberNames(const std::vector<FieldDescriptor>& fields) {
  std::vector<std::string> names;
  std::set<std::string> taken = {"_recno", "_deleted"};
  for (const FieldDescriptor& field : fields) {
    std::string name = StoredUtf8Of(field.name);
    for (int suffix = 2; taken.count(name); ++suffix) {
      name = StoredUtf8Of(field.name) + "_" + std::to_string(suffix);
    }
    taken.insert(name);
    names.push_back(name);
  }
  return names;
}

// A unique or FOR tag lists fewer records than the table holds; says how many on standard error.
void ReportLeftOut(const std::string& order, uint32_t listed) {
  const std::string tag = TagName(CurrentOrder());
  std::vector<std::string> lines;
  ListTags(lines, RemoveExtension(CurrentWorkarea()->dbf.file_name));
  TagDefinition definition;
  for (size_t n = 0; n + 1 < lines.size(); n += 2) {
    TagDefinition candidate;
    if (TagDefinitionFromLines(lines[n], lines[n + 1], candidate) && candidate.name == tag) {
      definition = candidate;
    }
  }
  if (!definition.unique && definition.for_condition.empty()) return;
  Set_Order_To(0);
  uint32_t visible = 0;
  for (GoTop(); !dEOF(); SKIP(1)) ++visible;
  if (visible <= listed) return;
  std::cerr << "sorvel: tag " << order << " (" << (definition.unique ? "unique" : "")
            << (definition.unique && !definition.for_condition.empty() ? ", " : "")
            << (definition.for_condition.empty() ? "" : "FOR " + Utf8Of(definition.for_condition))
            << ") leaves out " << visible - listed << " of " << visible << " records\n";
}

}  // namespace

namespace {

// The numbers of the fields to show: all, or those named, in the order given.
std::vector<int> ShownFields(const std::vector<std::string>& names) {
  std::vector<int> shown;
  if (names.empty()) {
    for (int n = 1; n <= FieldCount(); ++n) shown.push_back(n);
    return shown;
  }
  for (const std::string& name : names) {
    const int n = FieldNamed(name);
    if (n == 0) {
      std::cerr << "sorvel: no field \"" << name << "\"\n";
      throw ToolExit{kExitUsage};
    }
    shown.push_back(n);
  }
  return shown;
}

// A walk in tag order is one reader of the index for a run of steps, registered once, instead of
// taking the index semaphore at every step. The run gives way every 100 ms and then steps briefly
// for a few milliseconds, in which a writer waiting for readers to leave gets in; so a writer
// waits at most that long for a dump.
class OrderedReadRun {
 public:
  explicit OrderedReadRun(bool ordered) : ordered_(ordered) { Register(); }
  ~OrderedReadRun() {
    if (!registered_) return;
    try {
      CheckErrorsOff quiet;
      SetReadSemaphoreProc(false);
    } catch (const ESorvelError&) {
    }
  }
  OrderedReadRun(const OrderedReadRun&) = delete;
  OrderedReadRun& operator=(const OrderedReadRun&) = delete;

  void Step() {
    if (!ordered_) return;
    const auto now = Clock::now();
    if (registered_ && now - since_ >= kRun) {
      registered_ = false;
      SetReadSemaphoreProc(false);
      since_ = now;
    } else if (!registered_ && now - since_ >= kGap) {
      Register();
    }
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kRun = std::chrono::milliseconds(100);
  static constexpr auto kGap = std::chrono::milliseconds(5);

  void Register() {
    if (!ordered_) return;
    SetReadSemaphoreProc(true);
    registered_ = true;
    since_ = Clock::now();
  }

  bool ordered_;
  bool registered_ = false;
  Clock::time_point since_;
};

// Walks the records a dump or a count lists: one record, or those of the order that the
// condition accepts, at most `limit` of them (0: no limit); `each` is called on each.
void ForEachListed(const DumpOptions& options, CompiledExpr* condition, const std::function<void()>& each) {
  uint32_t listed = 0;
  auto wanted = [&] { return !condition || Holds(condition); };
  if (options.recno > 0) {
    if (options.recno > RecCount()) {
      std::cerr << "sorvel: no record " << options.recno << " (the table has " << RecCount() << " records)\n";
      throw ToolExit{kExitNotFound};
    }
    GO(static_cast<int32_t>(options.recno));
    if (wanted()) each();
    return;
  }
  Progress progress("records", RecCount());
  OrderedReadRun run(CurrentOrder() != 0);
  uint32_t passed = 0;
  for (GoTop(); !dEOF() && (options.limit == 0 || listed < options.limit); SKIP(1)) {
    run.Step();
    progress.Advance(++passed);
    if (!wanted()) continue;
    ++listed;
    each();
  }
}

// Opens the table for a dump or a count: its order, its deleted-records setting, its condition.
CompiledExpr* OpenForListing(const std::string& table, const DumpOptions& options) {
  // Read-only and shared: looking at a table never changes it or keeps others out.
  OpenTable(table, TableUse::kRead);
  // Natural order unless a tag is asked for: the production index opens with its first tag
  // controlling, and a unique or FOR tag would hide records.
  if (!options.order.empty()) OrderByTag(options.order);
  SetIgnoreDel(options.hide_deleted);
  return options.for_condition.empty() ? nullptr : Compile(options.for_condition, true);
}

}  // namespace

std::string ShownValue(int n) { return FieldValue(n, CurrentWorkarea()->dbf.fields[n - 1]).text; }

int DumpCommand(const std::string& table, const DumpOptions& options) {
  CompiledExpr* condition = OpenForListing(table, options);
  const std::vector<FieldDescriptor> fields = CurrentWorkarea()->dbf.fields;
  const std::vector<std::string> names = MemberNames(fields);
  const std::vector<int> shown = ShownFields(options.fields);
  const std::string& format = options.format;

  if (format == "csv") {
    std::cout << "_recno,_deleted";
    for (int n : shown) std::cout << ',' << CsvField(StoredUtf8Of(fields[n - 1].name));
    std::cout << "\r\n";
  } else if (format == "json") {
    std::cout << "[";
  }
  bool first = true;
  uint32_t listed = 0;
  ForEachListed(options, condition, [&] {
    ++listed;
    const bool deleted = *FieldAddress(0) != 0;
    if (format == "csv") {
      std::cout << RecNo() << ',' << (deleted ? "true" : "false");
      for (int n : shown) std::cout << ',' << CsvField(FieldValue(n, fields[n - 1]).text);
      std::cout << "\r\n";
    } else if (format == "json") {
      Json record = {{"_recno", RecNo()}, {"_deleted", deleted}};
      for (int n : shown) record[names[n - 1]] = FieldValue(n, fields[n - 1]).json;
      std::cout << (first ? "\n" : ",\n") << record.dump(-1, ' ', false,
                                                         Json::error_handler_t::replace);
    } else {
      std::cout << "Record " << RecNo() << (deleted ? " (deleted)" : "") << "\n";
      for (int n : shown) {
        std::cout << "  " << PaddedName(StoredUtf8Of(fields[n - 1].name)) << " "
                  << FieldValue(n, fields[n - 1]).text << "\n";
      }
    }
    first = false;
  });
  if (format == "json") std::cout << (first ? "]\n" : "\n]\n");
  const bool whole_order = !condition && options.recno == 0 && options.limit == 0;
  if (condition) FreeExpr(condition);
  if (!options.order.empty() && whole_order) ReportLeftOut(options.order, listed);
  CloseArea();
  return kExitOk;
}

int CountCommand(const std::string& table, const DumpOptions& options) {
  CompiledExpr* condition = OpenForListing(table, options);
  uint64_t counted = 0;
  ForEachListed(options, condition, [&] { ++counted; });
  if (condition) FreeExpr(condition);
  CloseArea();
  std::cout << counted << "\n";
  return kExitOk;
}

}  // namespace sorvel::tool
