// sorvel/table.h: the library's C++ interface. A Table is one dBase table (.dbf with its memo file
// and production index) opened by path and closed by its destructor. Values travel as UTF-8 text,
// Decimal numbers that keep their digits, bool, std::chrono::year_month_day dates and memo bytes;
// a blank field (a date or memo never written, a number or logical another program left blank) is
// a blank Value, read as std::optional. Every failure is thrown as sorvel::Error with the engine's code and full
// text; nothing here ends the process.
//
// Threads: the engine keeps its state per process, so this layer takes one process-wide lock
// around every call. Tables may be used from any thread; calls run one at a time. A Table (with its
// cursors and lock guards) is one object: share it between threads only with your own locking.
// Do not mix these calls with the procedural interface (USE, SKIP, ...) on other threads.
//
// Encodings: text is UTF-8 here. A table's text is OEM code page 850 on disk (the default) or
// Windows-1252 (Encoding::kAnsi1252); text that the table's code page cannot hold is refused.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace sorvel {

// A failure of the engine or of this layer: the engine's error code and its full text.
class Error : public std::runtime_error {
 public:
  Error(int code, const std::string& text) : std::runtime_error(text), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// A decimal number as a table stores it: its digits kept exactly, "12.50" stays 12.50.
class Decimal {
 public:
  Decimal() = default;  // 0
  Decimal(int64_t value);  // NOLINT: whole numbers convert
  // "-12.50", "+3", ".5"; throws Error when the text is no decimal number.
  static Decimal parse(std::string_view text);
  static Decimal from_double(double value);  // the shortest text that reads back as value

  std::string str() const;  // "-12.50"
  int scale() const { return scale_; }  // digits after the point
  bool negative() const { return negative_; }
  std::optional<int64_t> to_int() const;  // when whole and within range
  double to_double() const;
  // Rounded half away from zero to `decimals` digits after the point.
  Decimal rounded(int decimals) const;
  // Equal values compare equal whatever their scale: 1.5 == 1.50.
  friend bool operator==(const Decimal& a, const Decimal& b);

 private:
  std::string digits_ = "0";  // units then fraction, no sign and no point
  int scale_ = 0;
  bool negative_ = false;
};

using Date = std::chrono::year_month_day;
using Bytes = std::vector<uint8_t>;

// One field's value.
class Value {
 public:
  enum class Kind { kBlank, kText, kNumber, kLogical, kDate, kBytes };

  Value() = default;
  Value(std::nullopt_t) {}  // NOLINT
  Value(std::string text) : value_(std::move(text)) {}  // NOLINT
  Value(std::string_view text) : value_(std::string(text)) {}  // NOLINT
  Value(const char* text) : value_(std::string(text)) {}  // NOLINT
  Value(Decimal number) : value_(std::move(number)) {}  // NOLINT
  Value(int number) : value_(Decimal(number)) {}  // NOLINT
  Value(int64_t number) : value_(Decimal(number)) {}  // NOLINT
  Value(double number) : value_(Decimal::from_double(number)) {}  // NOLINT
  Value(bool logical) : value_(logical) {}  // NOLINT
  Value(Date date) : value_(date) {}  // NOLINT
  Value(Bytes bytes) : value_(std::move(bytes)) {}  // NOLINT
  template <class T>
  Value(const std::optional<T>& value) {  // NOLINT
    if (value) *this = Value(*value);
  }

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  bool blank() const { return kind() == Kind::kBlank; }
  // Each throws Error when the value is of another kind.
  const std::string& text() const;
  const Decimal& number() const;
  bool logical() const;
  Date date() const;
  const Bytes& bytes() const;
  friend bool operator==(const Value& a, const Value& b) = default;

 private:
  std::variant<std::monostate, std::string, Decimal, bool, Date, Bytes> value_;
};

// A field by number (from 1) or by name (any case).
class FieldRef {
 public:
  FieldRef(int number) : number_(number) {}  // NOLINT
  FieldRef(std::string_view name) : name_(name) {}  // NOLINT
  FieldRef(const char* name) : name_(name) {}  // NOLINT
  FieldRef(const std::string& name) : name_(name) {}  // NOLINT
  int number() const { return number_; }
  const std::string& name() const { return name_; }

 private:
  int number_ = 0;
  std::string name_;
};

struct FieldInfo {
  std::string name{};  // upper case, as UTF-8
  char type = 'C';   // C character, N numeric, F float, D date, L logical, M memo
  int length = 0;
  int decimals = 0;
};

// A tag of an index: name, key expression, FOR condition (empty: every record).
struct TagInfo {
  std::string name{};
  std::string key{};
  std::string condition{};
  bool descending = false;
  bool unique = false;
};

enum class Encoding { kOem850, kAnsi1252 };

struct OpenOptions {
  bool exclusive = false;  // keep other programs out while open
  bool read_only = false;  // open the file for reading only; every change is refused
  Encoding encoding = Encoding::kOem850;
  // Open TABLE.mdx when the table's header says it has a production index; every change then
  // keeps its tags up to date.
  bool production_index = true;
  // How long appends, updates and lock() wait for a lock another program holds.
  std::chrono::milliseconds lock_timeout{10'000};
};

using Assignment = std::pair<FieldRef, Value>;
using Assignments = std::vector<Assignment>;

class Table;
struct Schema;
namespace api {
struct Access;  // the layer's own way in
}

// One record as it was read: its values, its number and its deletion mark. Memo fields are read
// from the table when asked for, so a Record (like a Cursor or an Order) must not outlive its
// Table, nor be used after the Table has been moved.
class Record {
 public:
  uint32_t recno() const { return recno_; }
  bool deleted() const { return deleted_; }
  int size() const;  // the field count
  const FieldInfo& field(FieldRef field) const;

  // The value of a field; a memo's text is read from the memo file.
  Value value(FieldRef field) const;
  // Typed reads: std::string (the text of any field), Decimal, int64_t, double, bool, Date,
  // Bytes (a memo as stored) and std::optional of each, empty for a blank field. A blank field
  // read without std::optional, or a field read as a type it does not hold, throws Error.
  template <class T>
  T get(FieldRef field) const;

 private:
  friend struct api::Access;
  const Table* table_ = nullptr;
  std::shared_ptr<const Schema> schema_;
  std::vector<Value> values_;  // memo fields hold their block number
  uint32_t recno_ = 0;
  bool deleted_ = false;
};

// The records of a table in natural order or in the order of a tag, from a position onwards. An
// input iterator: it reads each record as it steps.
class Cursor {
 public:
  using value_type = Record;
  using difference_type = std::ptrdiff_t;
  using reference = const Record&;
  using pointer = const Record*;
  using iterator_category = std::input_iterator_tag;
  struct Sentinel {};

  bool at_end() const { return at_end_; }
  const Record& operator*() const { return record_; }
  const Record* operator->() const { return &record_; }
  Cursor& operator++();
  void operator++(int) { ++*this; }
  friend bool operator==(const Cursor& cursor, Sentinel) { return cursor.at_end_; }

  Cursor& begin() { return *this; }
  Sentinel end() const { return {}; }

 private:
  friend class Table;
  friend class Order;
  Cursor(const Table* table, int order) : table_(table), order_(order) {}
  const Table* table_;
  int order_;  // 0 natural, else the tag's number
  bool at_end_ = true;
  Record record_;
};

// An order of a table: natural (record numbers) or a tag of its index.
class Order {
 public:
  Cursor begin() const;  // the first record
  Cursor::Sentinel end() const { return {}; }
  // A cursor on the first record whose key begins with `key` (exact: whose key is `key`), and
  // from there onwards in this order; at its end when no key matches. Tag orders only.
  Cursor seek(std::string_view key, bool exact = false) const;
  // The first record whose key matches, if any. Tag orders only.
  std::optional<Record> find(std::string_view key, bool exact = false) const;
  const std::string& tag() const { return tag_; }  // empty for natural order

 private:
  friend class Table;
  Order(const Table* table, int order, std::string tag)
      : table_(table), order_(order), tag_(std::move(tag)) {}
  const Table* table_;
  int order_;
  std::string tag_;
};

// A record lock or the append lock, held until the guard is destroyed or released.
class LockGuard {
 public:
  LockGuard(LockGuard&& other) noexcept;
  LockGuard& operator=(LockGuard&& other) noexcept;
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;
  ~LockGuard();
  void release();
  uint32_t recno() const { return recno_; }  // 0 for the append lock

 private:
  friend class Table;
  LockGuard(Table* table, uint32_t recno) : table_(table), recno_(recno) {}
  Table* table_;
  uint32_t recno_;
};

class Table {
 public:
  struct State;  // what the table keeps; the layer's own
  explicit Table(const std::string& path, const OpenOptions& options = {});
  ~Table();
  Table(Table&& other) noexcept;
  Table& operator=(Table&&) = delete;
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // Creates an empty table from field definitions such as {"TITLE", 'C', 20, 0}; refuses to
  // overwrite an existing file.
  static Table create(const std::string& path, const std::vector<FieldInfo>& fields,
                      const OpenOptions& options = {});

  // Closes the table before its destructor would; every later call throws Error.
  void close();
  bool is_open() const;

  const std::string& path() const;
  const std::vector<FieldInfo>& fields() const;
  int field_number(FieldRef field) const;  // throws Error for no such field
  uint32_t size() const;  // the record count, as other programs have left it

  Record read(uint32_t recno) const;  // throws Error beyond the last record
  Record operator[](uint32_t recno) const { return read(recno); }

  Order natural() const { return Order(this, 0, ""); }
  Order order(std::string_view tag) const;  // a tag of the open index
  Cursor begin() const { return natural().begin(); }
  Cursor::Sentinel end() const { return {}; }

  // Changes, each under its lock (taken and released here unless a LockGuard of this table
  // holds it), waiting up to the lock timeout. Values are checked before anything is written.
  uint32_t append(const Assignments& values);  // the new record's number
  void update(uint32_t recno, const Assignments& values);
  void remove(uint32_t recno);  // marks deleted
  void recall(uint32_t recno);  // clears the mark
  LockGuard lock(uint32_t recno);
  LockGuard lock_append();

  // Memo fields: the text (UTF-8) or the bytes as stored; empty for no memo.
  std::string memo_text(uint32_t recno, FieldRef field) const;
  Bytes memo_bytes(uint32_t recno, FieldRef field) const;

  // Indexes. build_index writes the production index TABLE.mdx anew with these tags and marks
  // the table as having one; the table must be open exclusively.
  void build_index(const std::vector<TagInfo>& tags);
  void open_index(const std::string& path);  // an index file other than the production index
  std::vector<TagInfo> tags() const;          // of the open index; empty with none

  // Removes the deleted records for good and rebuilds the index; the table must be open
  // exclusively. The old table is replaced only once the new one is complete.
  void pack();

 private:
  friend class Record;
  friend class Cursor;
  friend class Order;
  friend class LockGuard;
  friend struct api::Access;
  std::unique_ptr<State> state_;
};

}  // namespace sorvel
