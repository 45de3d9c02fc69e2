// dbf_vtab: the virtual-table callbacks that read, each a thin translation onto the workarea
// interface; the writes are in vtab_update.cpp.
#include "sqlite/dbf_vtab.h"

#include <sqlite3ext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dates/TimeDate.h"
#include "engine/SvUtils.h"
#include "engine/codepage.h"
#include "engine/dbf4.h"
#include "engine/svcommon.h"
#include "index/svndx.h"
#include "sqlite/columns.h"
#include "sqlite/table_area.h"
#include "sqlite/table_tags.h"
#include "sqlite/vtab_table.h"

SQLITE_EXTENSION_INIT3

namespace sorvel::sql {
namespace {

using vtab::Fail;
using vtab::Guarded;
using vtab::SearchTag;
using vtab::Table;

// What xBestIndex chose, carried to xFilter in idxNum: the plan in the low bits, the tag above.
enum Plan : int {
  kScan = 0,
  kRowid = 1,
  kEqual = 2,
  kPrefix = 3,  // LIKE 'text%' through an UPPER tag
  kRange = 4,   // then bit 3: a lower bound is given, bit 4: an upper bound
};
constexpr int kLowerBound = 8;
constexpr int kUpperBound = 16;
constexpr int kPlanBits = 32;

struct Cursor : sqlite3_vtab_cursor {
  int area = 0;
  bool eof = true;
  bool single = false;  // the rowid plan: one record at most
  // The search the rows must stay inside, as tag-order text (ANSI, upper case for an UPPER tag).
  int column = -1;  // -1: no stop condition
  bool upper = false;
  bool equal = false;          // rows while the field equals `text`
  bool prefix = false;         // rows while the field begins with `text`
  bool has_upper_bound = false;
  std::string text;
  std::string upper_bound;  // rows while the field, padded to its length, is not above it
  // For number and date tags: rows while the value is not above these (NULLs go on).
  bool number_bound = false;
  double number_upper = 0;
  bool date_bound = false;
  std::string date_upper;  // YYYY-MM-DD
};

Table& TableOf(sqlite3_vtab_cursor* cursor) { return *static_cast<Table*>(cursor->pVtab); }

std::string Unquoted(std::string text) {
  text = TrimBlanksAndControls(text);
  if (text.size() >= 2 && (text.front() == '\'' || text.front() == '"') && text.back() == text.front()) {
    const char quote = text.front();
    std::string inner;
    for (size_t at = 1; at + 1 < text.size(); ++at) {
      inner.push_back(text[at]);
      if (text[at] == quote && text[at + 1] == quote) ++at;
    }
    return inner;
  }
  return text;
}

// The arguments after the table file: NAME=VALUE; false and the reason for one not understood.
bool ReadOptions(Table& table, int argc, const char* const* argv, std::string& problem) {
  struct Option {
    const char* name;
    const char* value;
    void (*apply)(Table&);
  };
  static const Option kOptions[] = {
      {"encoding", "cp850", [](Table& t) { t.encoding = "cp850"; }},
      {"encoding", "cp1252", [](Table& t) { t.encoding = "cp1252"; }},
      {"deleted", "hide", [](Table& t) { t.hide_deleted = true; }},
      {"deleted", "show", [](Table& t) { t.hide_deleted = false; }},
  };
  for (int n = 4; n < argc; ++n) {
    const std::string argument = argv[n];
    const size_t equals = argument.find('=');
    const std::string name = LowerText(TrimBlanksAndControls(argument.substr(0, equals)));
    const std::string value =
        equals == std::string::npos ? "" : LowerText(Unquoted(argument.substr(equals + 1)));
    const Option* found = nullptr;
    for (const Option& option : kOptions) {
      if (name == option.name && value == option.value) found = &option;
    }
    if (!found) {
      problem = "dbf: unknown option \"" + argument +
                "\" (encoding=cp850|cp1252, deleted=hide|show)";
      return false;
    }
    found->apply(table);
  }
  return true;
}

// The key types a tag of one field can be searched by: C (also through UPPER), numbers that SQL
// sees as numbers, and dates.
char SearchType(const Column& column, bool upper) {
  if (column.kind == ColumnKind::kText) return 'C';
  if (upper) return 0;
  if (column.kind == ColumnKind::kInteger || column.kind == ColumnKind::kReal) return 'N';
  return column.kind == ColumnKind::kDate ? 'D' : 0;
}

// The tags that can answer constraints: a key of one field (or UPPER of a C field), on every
// record.
std::vector<SearchTag> SearchTags(const std::vector<Column>& columns) {
  std::vector<SearchTag> found;
  const std::vector<TagDefinition> tags = ProductionTags();
  for (size_t n = 0; n < tags.size(); ++n) {
    if (!tags[n].for_condition.empty()) continue;
    const std::optional<SimpleKey> key = SimpleKeyOf(tags[n].key_expression);
    if (!key) continue;
    for (size_t c = 0; c < columns.size(); ++c) {
      const char type = SearchType(columns[c], key->upper);
      // Number and date searches walk up from their lower bound: ascending tags only.
      if (type != 'C' && tags[n].descending) continue;
      if (type && UpperText(Field(columns[c].field)) == key->field) {
        found.push_back({static_cast<int>(n) + 1, static_cast<int>(c), key->upper, tags[n].descending, type});
      }
    }
  }
  return found;
}

std::string Declaration(const Table& table) {
  std::string sql = "CREATE TABLE x(";
  for (const Column& column : table.columns) {
    sql += QuoteIdentifier(column.name) + " " + DeclaredType(column, Target::kSqliteVirtual) + ", ";
  }
  return sql + "_deleted INTEGER HIDDEN)";
}

int Connect(sqlite3* db, void*, int argc, const char* const* argv, sqlite3_vtab** out, char** error) {
  auto table = std::make_unique<Table>();
  std::memset(static_cast<sqlite3_vtab*>(table.get()), 0, sizeof(sqlite3_vtab));
  std::string problem;
  if (argc < 4) {
    *error = sqlite3_mprintf("dbf: USING dbf('TABLE.dbf' [, encoding=cp850] [, deleted=hide|show])");
    return SQLITE_ERROR;
  }
  table->db = db;
  table->file = Unquoted(argv[3]);
  if (!ReadOptions(*table, argc, argv, problem)) {
    *error = sqlite3_mprintf("%s", problem.c_str());
    return SQLITE_ERROR;
  }
  try {
    const int area = OpenTableArea(table->file, false, table->encoding, false);
    table->columns = ColumnsOf(CurrentWorkarea()->dbf.fields);
    table->tags = SearchTags(table->columns);
    CloseTableArea(area);
  } catch (const std::exception& e) {
    *error = sqlite3_mprintf("%s", e.what());
    return SQLITE_ERROR;
  }
  const int result = sqlite3_declare_vtab(db, Declaration(*table).c_str());
  if (result != SQLITE_OK) return result;
  *out = table.release();
  return SQLITE_OK;
}

int Disconnect(sqlite3_vtab* vtab) {
  Table* table = static_cast<Table*>(vtab);
  CloseTableArea(table->write_area);
  delete table;
  return SQLITE_OK;
}

const SearchTag* TagFor(const Table& table, int column, bool upper_only, bool ascending_plain) {
  const SearchTag* best = nullptr;
  for (const SearchTag& tag : table.tags) {
    if (tag.column != column) continue;
    if (upper_only && !tag.upper) continue;
    if (ascending_plain && (tag.upper || tag.descending)) continue;
    // A plain tag finds fewer rows than an UPPER one for the same constraint.
    if (!best || (best->upper && !tag.upper)) best = &tag;
  }
  return best;
}

int BestIndex(sqlite3_vtab* vtab, sqlite3_index_info* info) {
  const Table& table = *static_cast<Table*>(vtab);
  // Candidates, best first: the record number, an equal key, a prefix, a range.
  struct Choice {
    double cost;
    int plan = kScan;
    int tag = 0;
    std::vector<int> constraints;  // in argv order
  };
  Choice best{1e9, kScan, 0, {}};
  auto consider = [&](Choice choice) {
    if (choice.cost < best.cost) best = std::move(choice);
  };
  const int columns = static_cast<int>(table.columns.size());
  for (int n = 0; n < info->nConstraint; ++n) {
    const auto& constraint = info->aConstraint[n];
    if (!constraint.usable) continue;
    const int column = constraint.iColumn;
    const unsigned char op = constraint.op;
    if (column == -1 && op == SQLITE_INDEX_CONSTRAINT_EQ) {
      consider({1, kRowid, 0, {n}});
      continue;
    }
    if (column < 0 || column >= columns) continue;
    if (op == SQLITE_INDEX_CONSTRAINT_EQ) {
      if (const SearchTag* tag = TagFor(table, column, false, false)) {
        consider({tag->upper ? 12.0 : 10.0, kEqual, tag->order, {n}});
      }
    } else if (op == SQLITE_INDEX_CONSTRAINT_LIKE) {
      // LIKE ignores case, so only an UPPER tag holds every row it can match.
      if (const SearchTag* tag = TagFor(table, column, true, false)) {
        consider({100, kPrefix, tag->order, {n}});
      }
    }
  }
  // Ranges: the bounds on one column, through an ascending tag of the field itself.
  for (int column = 0; column < columns; ++column) {
    const SearchTag* tag = TagFor(table, column, false, true);
    if (!tag) continue;
    int lower = -1, upper = -1;
    for (int n = 0; n < info->nConstraint; ++n) {
      const auto& constraint = info->aConstraint[n];
      if (!constraint.usable || constraint.iColumn != column) continue;
      const unsigned char op = constraint.op;
      if (op == SQLITE_INDEX_CONSTRAINT_GT || op == SQLITE_INDEX_CONSTRAINT_GE) lower = n;
      if (op == SQLITE_INDEX_CONSTRAINT_LT || op == SQLITE_INDEX_CONSTRAINT_LE) upper = n;
    }
    if (lower < 0 && upper < 0) continue;
    Choice choice{lower >= 0 && upper >= 0 ? 1000.0 : 5000.0, kRange, tag->order, {}};
    if (lower >= 0) {
      choice.plan |= kLowerBound;
      choice.constraints.push_back(lower);
    }
    if (upper >= 0) {
      choice.plan |= kUpperBound;
      choice.constraints.push_back(upper);
    }
    consider(choice);
  }
  if (best.plan == kScan) {
    info->idxNum = kScan;
    info->estimatedCost = 1e6;
    return SQLITE_OK;
  }
  info->idxNum = best.plan + best.tag * kPlanBits;
  info->estimatedCost = best.cost;
  info->estimatedRows = static_cast<sqlite3_int64>(best.cost);
  if (best.plan == kRowid) info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
  int argument = 1;
  for (int n : best.constraints) {
    info->aConstraintUsage[n].argvIndex = argument++;
    // SQLite checks each row again: a search need only hold every row that can match.
    info->aConstraintUsage[n].omit = 0;
  }
  return SQLITE_OK;
}

int Open(sqlite3_vtab* vtab, sqlite3_vtab_cursor** out) {
  return Guarded(vtab, [&] {
    auto cursor = std::make_unique<Cursor>();
    cursor->pVtab = vtab;
    cursor->area = OpenTableArea(static_cast<Table*>(vtab)->file, false, static_cast<Table*>(vtab)->encoding, false);
    *out = cursor.release();
    return SQLITE_OK;
  });
}

int Close(sqlite3_vtab_cursor* base) {
  Cursor* cursor = static_cast<Cursor*>(base);
  CloseTableArea(cursor->area);
  delete cursor;
  return SQLITE_OK;
}

// A text value as the table's text (Windows-1252); false when it holds a character the table
// cannot, so that no field can equal it.
bool AnsiValue(sqlite3_value* value, std::string& ansi) {
  const unsigned char* text = sqlite3_value_text(value);
  if (!text) return false;
  return Utf8ToAnsi(std::string_view(reinterpret_cast<const char*>(text), sqlite3_value_bytes(value)), ansi);
}

// A range bound compares with the tag's order like SQL does only when it is plain ASCII text.
bool UsableBound(sqlite3_value* value, std::string& ansi) {
  if (sqlite3_value_type(value) != SQLITE_TEXT || !AnsiValue(value, ansi)) return false;
  return std::all_of(ansi.begin(), ansi.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

std::string TrimmedRight(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

// Whether the current record still lies inside the cursor's search.
bool InsideSearch(const Cursor& cursor) {
  if (cursor.column < 0) return true;
  const Column& column = TableOf(const_cast<Cursor*>(&cursor)).columns[cursor.column];
  if (cursor.number_bound || cursor.date_bound) {
    const Value value = ReadValue(column);
    if (value.kind == Value::Kind::kNull) return true;
    if (cursor.date_bound) return value.text <= cursor.date_upper;
    const double number = value.kind == Value::Kind::kInteger ? static_cast<double>(value.integer) : value.real;
    return number <= cursor.number_upper;
  }
  std::string field(FieldText(column.field));
  if (cursor.upper) field = UpperText(field);
  if (cursor.equal) return TrimmedRight(field) == cursor.text;
  if (cursor.prefix) return field.compare(0, cursor.text.size(), cursor.text) == 0;
  if (cursor.has_upper_bound) {
    std::string bound = cursor.upper_bound;
    bound.resize(field.size(), ' ');
    return std::memcmp(field.data(), bound.data(), field.size()) <= 0;
  }
  return true;
}

// Find with the exact and near settings for one search, restored however it ends.
void FindWith(const std::string& text, bool exact, bool near) {
  struct Restore {
    IndexSearchState saved = index_search;
    ~Restore() {
      index_search.ExactFind = saved.ExactFind;
      index_search.NearFind = saved.NearFind;
    }
  } restore;
  index_search.ExactFind = exact;
  index_search.NearFind = near;
  Find(text);
}

// A bound on a number or date tag as the text Find takes (the date in the display form of the
// date setting), and its value for the stop condition; false when it cannot bound the search.
bool KeyBound(char type, sqlite3_value* value, std::string& text, double& number, std::string& date) {
  if (type == 'N') {
    const int kind = sqlite3_value_type(value);
    number = sqlite3_value_double(value);
    // Beyond 15 digits a key's text would not be exact; the search then walks the whole tag.
    if ((kind != SQLITE_INTEGER && kind != SQLITE_FLOAT) || !(std::fabs(number) < 1e15)) return false;
    char digits[48];
    // Rounded down, so that a lower bound never passes over a key equal to it.
    std::snprintf(digits, sizeof digits, "%.6f", std::floor(number * 1e6) / 1e6);
    text = digits;
    return true;
  }
  std::string iso;
  if (sqlite3_value_type(value) != SQLITE_TEXT || !AnsiValue(value, iso)) return false;
  const bool shaped = iso.size() == 10 && iso[4] == '-' && iso[7] == '-' &&
                      std::all_of(iso.begin(), iso.end(), [](char c) { return c == '-' || (c >= '0' && c <= '9'); });
  if (!shaped || DayNumber(std::stoi(iso.substr(0, 4)), std::stoi(iso.substr(5, 2)), std::stoi(iso.substr(8, 2))) == kNoDate) {
    return false;
  }
  date = iso;
  text = DayNumberToDisplay(DayNumber(std::stoi(iso.substr(0, 4)), std::stoi(iso.substr(5, 2)), std::stoi(iso.substr(8, 2))));
  return true;
}

void Settle(Cursor& cursor) {
  cursor.eof = dEOF() || !InsideSearch(cursor);
}

int Filter(sqlite3_vtab_cursor* base, int idx_num, const char*, int argc, sqlite3_value** argv) {
  Cursor& cursor = *static_cast<Cursor*>(base);
  Table& table = TableOf(base);
  return Guarded(base->pVtab, [&] {
    Select(cursor.area);
    SetIgnoreDel(table.hide_deleted);
    RefreshRecCount();
    const int plan = idx_num % kPlanBits;
    const int order = idx_num / kPlanBits;
    cursor.column = -1;
    cursor.equal = cursor.prefix = cursor.has_upper_bound = cursor.single = false;
    cursor.number_bound = cursor.date_bound = false;
    cursor.eof = true;
    // A search needs the tags; a walk in natural order goes faster without them.
    UseProductionIndex(plan != kScan && plan != kRowid);
    if (plan == kScan) {
      GoTop();
      Settle(cursor);
      return SQLITE_OK;
    }
    if (plan == kRowid) {
      cursor.single = true;
      if (argc < 1 || sqlite3_value_type(argv[0]) != SQLITE_INTEGER) return SQLITE_OK;
      const sqlite3_int64 record = sqlite3_value_int64(argv[0]);
      if (record < 1 || record > RecCount()) return SQLITE_OK;
      GO(static_cast<int32_t>(record));
      cursor.eof = table.hide_deleted && *FieldAddress(0) != 0;
      return SQLITE_OK;
    }
    const SearchTag* tag = nullptr;
    for (const SearchTag& t : table.tags) {
      if (t.order == order) tag = &t;
    }
    if (!tag || argc < 1) return SQLITE_OK;
    Set_Order_To(order);
    cursor.column = tag->column;
    cursor.upper = tag->upper;
    const int length = table.columns[tag->column].length;
    if (tag->type != 'C') {
      // Numbers and dates: an equality is the range from the value to itself.
      sqlite3_value* lower = nullptr;
      sqlite3_value* upper = nullptr;
      if (plan == kEqual) {
        lower = upper = argv[0];
      } else {
        int argument = 0;
        if (plan & kLowerBound) lower = argv[argument++];
        if ((plan & kUpperBound) && argument < argc) upper = argv[argument];
      }
      std::string text, ignored_date;
      double ignored_number = 0;
      const bool has_lower = lower && KeyBound(tag->type, lower, text, ignored_number, ignored_date);
      if (upper) {
        std::string ignored_text;
        const bool bound = KeyBound(tag->type, upper, ignored_text, cursor.number_upper, cursor.date_upper);
        (tag->type == 'N' ? cursor.number_bound : cursor.date_bound) = bound;
      }
      if (has_lower) {
        FindWith(text, false, true);
      } else {
        GoTop();
      }
      Settle(cursor);
      return SQLITE_OK;
    }
    if (plan == kEqual || plan == kPrefix) {
      std::string text;
      if (!AnsiValue(argv[0], text)) return SQLITE_OK;
      if (plan == kPrefix) text = text.substr(0, text.find_first_of("%_"));
      if (tag->upper) text = UpperText(text);
      if (plan == kEqual) text = TrimmedRight(text);
      if (static_cast<int>(text.size()) > length) return SQLITE_OK;  // longer than any value
      cursor.text = text;
      (plan == kEqual ? cursor.equal : cursor.prefix) = true;
      if (text.empty()) {
        // A blank field is NULL, which equals nothing; an empty prefix is every row.
        if (plan == kEqual) return SQLITE_OK;
        GoTop();
      } else {
        FindWith(text, plan == kEqual, false);
      }
      Settle(cursor);
      return SQLITE_OK;
    }
    // A range: from the lower bound (or the top) while not past the upper one.
    int argument = 0;
    std::string lower;
    const bool has_lower = (plan & kLowerBound) && UsableBound(argv[argument++], lower) && !lower.empty();
    if ((plan & kUpperBound) && argument < argc) {
      cursor.has_upper_bound = UsableBound(argv[argument], cursor.upper_bound);
    }
    if (has_lower) {
      FindWith(lower, false, true);
    } else {
      GoTop();
    }
    Settle(cursor);
    return SQLITE_OK;
  });
}

int Next(sqlite3_vtab_cursor* base) {
  Cursor& cursor = *static_cast<Cursor*>(base);
  return Guarded(base->pVtab, [&] {
    if (cursor.single) {
      cursor.eof = true;
      return SQLITE_OK;
    }
    Select(cursor.area);
    SKIP(1);
    Settle(cursor);
    return SQLITE_OK;
  });
}

int Eof(sqlite3_vtab_cursor* base) { return static_cast<Cursor*>(base)->eof; }

int ColumnValue(sqlite3_vtab_cursor* base, sqlite3_context* context, int n) {
  Cursor& cursor = *static_cast<Cursor*>(base);
  const Table& table = TableOf(base);
  return Guarded(base->pVtab, [&] {
    Select(cursor.area);
    if (n == static_cast<int>(table.columns.size())) {
      sqlite3_result_int(context, *FieldAddress(0) != 0);
      return SQLITE_OK;
    }
    const Value value = ReadValue(table.columns[n]);
    switch (value.kind) {
      case Value::Kind::kNull:
        sqlite3_result_null(context);
        break;
      case Value::Kind::kInteger:
        sqlite3_result_int64(context, value.integer);
        break;
      case Value::Kind::kReal:
        sqlite3_result_double(context, value.real);
        break;
      case Value::Kind::kText:
        sqlite3_result_text(context, value.text.data(), static_cast<int>(value.text.size()),
                            SQLITE_TRANSIENT);
        break;
    }
    return SQLITE_OK;
  });
}

int Rowid(sqlite3_vtab_cursor* base, sqlite3_int64* rowid) {
  Cursor& cursor = *static_cast<Cursor*>(base);
  return Guarded(base->pVtab, [&] {
    Select(cursor.area);
    *rowid = RecNo();
    return SQLITE_OK;
  });
}

}  // namespace

int RegisterDbfModule(sqlite3* db) {
  static sqlite3_module module = [] {
    sqlite3_module m{};
    m.iVersion = 1;
    m.xCreate = Connect;
    m.xConnect = Connect;
    m.xBestIndex = BestIndex;
    m.xDisconnect = Disconnect;
    m.xDestroy = Disconnect;  // dropping the SQL table leaves the dBase table alone
    m.xOpen = Open;
    m.xClose = Close;
    m.xFilter = Filter;
    m.xNext = Next;
    m.xEof = Eof;
    m.xColumn = ColumnValue;
    m.xRowid = Rowid;
    m.xUpdate = vtab::Update;
    return m;
  }();
  return sqlite3_create_module(db, "dbf", &module, nullptr);
}

}  // namespace sorvel::sql
