// table: opening and closing a Table, its fields, reading records and walking its orders.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "api/internal/engine_call.h"
#include "api/internal/field_codec.h"
#include "api/internal/table_state.h"
#include "engine/SvUtils.h"
#include "engine/dbf4.h"
#include "engine/field_definitions.h"
#include "engine/file_names.h"
#include "engine/svcommon.h"
#include "index/svndx.h"

namespace sorvel {
namespace {

// Words USE reads out of its command; a path holding one would open some other file.
constexpr const char* kUseWords[] = {" EXCLUSIVE", " ALIAS ", "LINKED LIST", "VIRTUAL FILE"};

// Changes only the bytes a to z, so the bytes of multi-byte UTF-8 characters stay intact. A letter
// such as "é" is therefore not folded, and names holding one must match in that letter's case.
std::string AsciiUpper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The comparison is exact, so the alias must come in upper case and already cut to kAliasLimit, as
// UseCommand passes it.
bool AliasTaken(const std::string& alias) {
  for (int n = 1; n <= kWorkareaCount; ++n) {
    if (workareas.areas[n] && workareas.areas[n]->alias == alias) return true;
  }
  return false;
}

// The USE command for `path` in workarea `area`: the table's own name as alias unless another
// workarea has it.
std::string UseCommand(const std::string& path, int area) {
  // The search runs on an upper-case copy, so "my alias files/a.dbf" is refused as well, while the
  // command keeps the path as it was given.
  const std::string upper = UpperText(path);
  for (const char* word : kUseWords) {
    if (upper.find(word) != std::string::npos) {
      api::Fail(code::kInvalidParameter,
                "A table path cannot hold \"" + std::string(word) + "\": " + path + " [sorvel::Table]");
    }
  }
  const std::string alias = UpperText(BaseNameOf(path)).substr(0, kAliasLimit);
  if (!AliasTaken(alias)) return path;
  // The workarea number makes the alias distinct, because a workarea is reserved for one Table at
  // a time: area 7 gives SORVEL_7.
  return path + " ALIAS SORVEL_" + std::to_string(area);
}

// Fills both vectors in the same order, so one index serves both and field number n is at n - 1.
// The schema is shared and const: each Record holds a reference to it and can use it without
// copying the field list.
std::shared_ptr<const Schema> SchemaOf(const DbfFile& dbf) {
  auto schema = std::make_shared<Schema>();
  schema->descriptors = dbf.fields;
  for (const FieldDescriptor& field : dbf.fields) {
    schema->fields.push_back({api::FromAnsi(field.name), field.type, field.length, field.decimals});
  }
  return schema;
}

// Holds the two process-wide settings as they were and writes them back when it goes out of scope,
// also when opening throws.
struct OpenSettings {
  std::optional<uint8_t> mode;
  bool ansi;
  ~OpenSettings() {
    dbf4_settings.open_mode_override = mode;
    dbf4_settings.table_is_ansi = ansi;
  }
};

}  // namespace

int Schema::number_of(const FieldRef& field) const {
  // An empty name means the field was given by number. FieldRef("") has number 0 and so fails as
  // "No field number 0".
  if (field.name().empty()) {
    if (field.number() >= 1 && field.number() <= static_cast<int>(fields.size())) return field.number();
    api::Fail(code::kInvalidParameter, "No field number " + std::to_string(field.number()) +
                                           " (the table has " + std::to_string(fields.size()) +
                                           ") [sorvel::Table]");
  }
  const std::string wanted = AsciiUpper(field.name());
  for (size_t n = 0; n < fields.size(); ++n) {
    if (fields[n].name == wanted) return static_cast<int>(n + 1);
  }
  api::Fail(code::kInvalidParameter, "No field \"" + field.name() + "\" [sorvel::Table]");
}

namespace api {

// The caller must have the table's workarea selected and positioned on a record. Everything is
// copied into the Record, so it stays as read when the workarea moves on.
Record Access::ReadCurrent(const Table* table) {
  const std::shared_ptr<const Schema>& schema = table->state_->schema;
  Record record;
  record.table_ = table;
  record.schema_ = schema;
  record.recno_ = RecNo();
  const Workarea& area = *CurrentWorkarea();
  // The first byte of the record buffer is the deletion mark.
  record.deleted_ = area.dbf.record[0] == kDeletedFlag;
  record.values_.reserve(schema->descriptors.size());
  for (size_t n = 0; n < schema->descriptors.size(); ++n) {
    const FieldDescriptor& field = schema->descriptors[n];
    int32_t block = 0;
    // FieldAddress counts fields from 1, while n counts from 0. memcpy reads the number without
    // assuming that the slot is aligned for an int32_t.
    if (field.type == 'M') std::memcpy(&block, FieldAddress(static_cast<int>(n + 1)), sizeof block);
    // This view points into the engine's buffer, which the next move overwrites; ReadStored turns
    // it into a Value with its own storage before that.
    const std::string_view stored(reinterpret_cast<const char*>(area.dbf.record.data()) + field.offset,
                                  field.length);
    record.values_.push_back(ReadStored(field, stored, block));
  }
  return record;
}

void OpenInWorkarea(const std::string& path, int area, const OpenOptions& options) {
  // Must come before the two assignments below, since it saves the values they replace. They apply
  // only while this table is being opened.
  OpenSettings restore{dbf4_settings.open_mode_override, dbf4_settings.table_is_ansi};
  dbf4_settings.open_mode_override = (options.read_only ? kAccessRead : kAccessReadWrite) |
                                     (options.exclusive ? kShareDenyAll : kShareDenyNone);
  dbf4_settings.table_is_ansi = options.encoding == Encoding::kAnsi1252;
  USE(UseCommand(path, area));
  // USE may record an error without raising it; this turns such an error into an exception before
  // the workarea is used.
  ThrowIfRecorded();
  // Records are read from the stored texts, the memo numbers through a FieldAddress call after
  // each move, and written through the record buffer: no slot need be converted on a move.
  SetConvertOnRead(true);
}

void UseOrder(int order) {
  // Natural order needs no index, so 0 is fine without one. A tag number from an earlier Order is
  // refused once the index is gone.
  if (!IndexIsOpen()) {
    if (order != 0) Fail(code::kInvalidOperation, "The table's index is no longer open [sorvel::Order]");
    return;
  }
  if (CurrentOrder() != order) Set_Order_To(order);
}

void GoToRecord(uint32_t recno, const std::string& path) {
  // Brings the count up to date first, so that records appended by other programs can be reached
  // too.
  RefreshRecCount();
  const uint32_t count = RecCount();
  if (recno < 1 || recno > count) {
    Fail(code::kBeyondRange, "No record " + std::to_string(recno) + " in " + path + " (it has " +
                                 std::to_string(count) + ") [sorvel::Table]");
  }
  GO(static_cast<int32_t>(recno));
}

}  // namespace api

Table::Table(const std::string& path, const OpenOptions& options) : state_(std::make_unique<State>()) {
  state_->options = options;
  // Passes 0 because no workarea belongs to the table yet. The lambda selects one itself, and the
  // EngineCall puts the caller's workarea back at the end.
  api::Call(0, [&] {
    // Stands outside the try: if no workarea is free, there is nothing to give back.
    state_->area = api::ReserveWorkarea();
    try {
      workareas.CurrentArea = static_cast<uint8_t>(state_->area);
      api::OpenInWorkarea(path, state_->area, options);
      Workarea& area = *CurrentWorkarea();
      // Keeps the file name the engine settled on, which need not be the path as passed in.
      state_->path = area.dbf.file_name;
      state_->schema = SchemaOf(area.dbf);
      if (options.production_index && HasProductionIndex(area.dbf)) {
        SetIndexTo("");
        api::ThrowIfRecorded();
        // The index is open to find tags and keep them up to date, but the table starts in natural
        // order.
        Set_Order_To(0);
      }
    } catch (...) {
      // The failure's code stays for the Error; closing the half-open table must not clear it.
      const uint16_t failure = error_state.ErrorCode;
      // When the constructor throws, the destructor does not run, so the closing and releasing
      // must happen here. The workarea may still be empty if opening failed early.
      if (CurrentWorkarea()) {
        CheckErrorsOff quiet;
        CloseArea();
      }
      // Call reads this code when it turns the rethrown engine exception into an Error.
      error_state.ErrorCode = failure;
      api::ReleaseWorkarea(state_->area);
      throw;
    }
  });
}

Table::~Table() { close(); }

void Table::close() {
  // Makes close repeatable, so the destructor may follow an explicit close. state_ is null in a
  // Table that has been moved from.
  if (!state_ || state_->area == 0) return;
  try {
    api::Call(state_->area, [&] {
      CheckErrorsOff quiet;
      CloseArea();
      // Without this, the ThrowIfRecorded at the end of Call would throw for an error recorded
      // while closing.
      error_state.ErrorCode = 0;
    });
  } catch (const Error&) {
    // Closing cannot be undone or retried; the workarea is free again either way.
  }
  // Call has let go of the lock by now, and the reservations are shared by all Tables. Until the
  // release the workarea still counts as reserved, so no other Table can take it in between.
  std::lock_guard<std::recursive_mutex> lock(api::EngineMutex());
  api::ReleaseWorkarea(state_->area);
  state_->area = 0;
}

bool Table::is_open() const { return state_ && state_->area != 0; }

// Callers use the result as the argument of Call, so a closed table throws before the engine is
// entered.
int Table::State::open_area() const {
  if (area == 0) api::Fail(code::kFileNotOpen, "The table " + path + " is closed [sorvel::Table]");
  return area;
}

// Only the state_ pointer moves. Records, Orders and Cursors point to the Table object itself, not
// to its state, which is why they cannot be used after a move.
Table::Table(Table&& other) noexcept = default;

Table Table::create(const std::string& path, const std::vector<FieldInfo>& fields,
                    const OpenOptions& options) {
  api::Call(0, [&] {
    std::vector<FieldDescriptor> descriptors;
    for (const FieldInfo& field : fields) {
      // Builds a definition line such as "TITLE, C, 20, 0", so that the engine's own parser checks
      // the field.
      const std::string line = api::ToAnsi(field.name, "The field name " + field.name) + ", " +
                               std::string(1, field.type) + ", " + std::to_string(field.length) +
                               ", " + std::to_string(field.decimals);
      const auto parsed = ParseFieldDefinition(line);
      // A definition the parser would have to correct is refused, so the caller never gets a table
      // that differs from what was asked for. This happens before any file is written.
      if (!parsed || parsed->dropped || parsed->changed()) {
        api::Fail(code::kInvalidParameter, "Not a field definition a table can hold: \"" + line +
                                               "\" [sorvel::Table::create]");
      }
      descriptors.push_back(parsed->corrected);
    }
    std::error_code error;
    std::string file = path;
    // A path without an extension gets one before the test for an existing file: "books" is looked
    // up as "books.dbf".
    if (SplitFileName(file).extension.empty()) file = ForceExtension(file, "dbf");
    if (std::filesystem::exists(file, error)) {
      api::Fail(code::kAccessDenied, file + " exists already [sorvel::Table::create]");
    }
    DbfFile dbf;
    CreateDbf(dbf, file, descriptors);
  });
  return Table(path, options);
}

// These three answer from state_ without entering the engine. The returned references point into
// that state and must not be kept beyond it.
const std::string& Table::path() const { return state_->path; }
const std::vector<FieldInfo>& Table::fields() const { return state_->schema->fields; }
int Table::field_number(FieldRef field) const { return state_->schema->number_of(field); }

uint32_t Table::size() const {
  return api::Call(state_->open_area(), [&] {
    RefreshRecCount();
    return RecCount();
  });
}

Record Table::read(uint32_t recno) const {
  return api::Call(state_->open_area(), [&] {
    api::GoToRecord(recno, state_->path);
    return api::Access::ReadCurrent(this);
  });
}

Order Table::order(std::string_view tag) const {
  return api::Call(state_->open_area(), [&] {
    // Tag names are compared in upper case, so "title" finds TITLE. With no index open the loop is
    // skipped, and the error is the same as for an unknown tag.
    const std::string wanted = AsciiUpper(std::string(tag));
    if (IndexIsOpen()) {
      for (int n = 1; n <= TagCount(); ++n) {
        if (api::FromAnsi(TrimBlanksAndControls(TagName(n))) == wanted) return Order(this, n, wanted);
      }
    }
    api::Fail(code::kInvalidParameter, "No tag \"" + std::string(tag) + "\" in the index of " +
                                           state_->path + " [sorvel::Table::order]");
  });
}

Cursor Order::begin() const {
  Cursor cursor(table_, order_);
  api::Call(table_->state_->open_area(), [&] {
    api::UseOrder(order_);
    GoTop();
    // In an empty table the cursor is at its end at once, and its record stays a default one that
    // must not be read.
    cursor.at_end_ = dEOF();
    if (!cursor.at_end_) cursor.record_ = api::Access::ReadCurrent(table_);
  });
  return cursor;
}

Cursor& Cursor::operator++() {
  // Stepping past the end does nothing, so the cursor keeps comparing equal to the sentinel.
  if (at_end_) return *this;
  api::Call(table_->state_->open_area(), [&] {
    // All cursors of a table share one workarea, so each step sets this cursor's order and
    // position again. With this cursor on record 5 and another having gone to 9, GO returns to 5
    // and SKIP then moves on from there.
    api::UseOrder(order_);
    // Another cursor of the table may have moved the workarea.
    if (RecNo() != record_.recno()) GO(static_cast<int32_t>(record_.recno()));
    SKIP(1);
    at_end_ = dEOF();
    if (!at_end_) record_ = api::Access::ReadCurrent(table_);
  });
  return *this;
}

Cursor Order::seek(std::string_view key, bool exact) const {
  Cursor cursor(table_, order_);
  // Tested before the engine is entered, since only a tag has keys.
  if (order_ == 0) {
    api::Fail(code::kInvalidOperation, "Natural order has no keys to seek [sorvel::Order::seek]");
  }
  api::Call(table_->state_->open_area(), [&] {
    api::UseOrder(order_);
    // ExactFind belongs to the whole process. The Restore object puts it back even when the key
    // cannot be converted or Find throws.
    const bool previous = index_search.ExactFind;
    index_search.ExactFind = exact;
    struct Restore {
      bool exact;
      ~Restore() { index_search.ExactFind = exact; }
    } restore{previous};
    Find(api::ToAnsi(key, "The key"));
    // A key that is not found leaves the cursor at its end, not on a neighbouring record.
    cursor.at_end_ = !index_search.IndexFound;
    if (!cursor.at_end_) cursor.record_ = api::Access::ReadCurrent(table_);
  });
  return cursor;
}

std::optional<Record> Order::find(std::string_view key, bool exact) const {
  Cursor cursor = seek(key, exact);
  if (cursor.at_end()) return std::nullopt;
  // Copies the record out, because the cursor ends with this call.
  return *cursor;
}

}  // namespace sorvel
