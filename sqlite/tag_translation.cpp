// tag_translation: a small recursive-descent reader of the dBase expressions tags use, writing
// SQL as it goes.
#include "sqlite/tag_translation.h"

#include <cctype>
#include <stdexcept>

#include "engine/SvUtils.h"
#include "engine/codepage.h"

namespace sorvel::sql {
namespace {

// A part of the expression as SQL, with its dBase type (C, N, D or L).
struct Part {
  // The defaults let the reader return {sql, type}. The column, literal and DTOS marks start
  // unset, so a part built from others loses them unless they are set again.
  Part(std::string text = "", char of_type = 'C') : sql(std::move(text)), type(of_type) {}
  std::string sql;
  char type = 'C';
  const Column* column = nullptr;      // the part is this column
  std::optional<std::string> literal;  // the part is this text literal (UTF-8)
  bool dtos = false;                   // DTOS of `column`
};

// Thrown from any depth of the reader and caught in Translate, which turns it into the problem
// text.
struct Refused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Counts characters by skipping continuation bytes (10xxxxxx): "né" has three bytes and gives 2.
size_t Utf8Length(const std::string& text) {
  size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

class Reader {
 public:
  Reader(const std::string& text, const std::vector<Column>& columns, Target target)
      : text_(text), columns_(columns), postgresql_(target == Target::kPostgresql) {}

  Part Whole(bool condition) {
    // A key starts at Sum, so a bare comparison is not read as one; a condition starts at Or, the
    // loosest level.
    Part part = condition ? Or() : Sum();
    Blanks();
    // Whatever the grammar could not use refuses the expression, so a half-read key never becomes
    // an index: "A+B)" stops at the bracket.
    if (at_ < text_.size()) throw Refused("unexpected \"" + text_.substr(at_) + "\"");
    return part;
  }

 private:
  void Blanks() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
  }
  // Takes `word` (upper case) when it comes next, not as the beginning of a longer name.
  bool Take(const std::string& word) {
    // Blanks stay skipped even when the word does not follow; apart from that a failed Take leaves
    // the position alone, so alternatives can be tried in turn.
    Blanks();
    if (UpperText(text_.substr(at_, word.size())) != word) return false;
    const size_t after = at_ + word.size();
    if (std::isalpha(static_cast<unsigned char>(word.back())) && after < text_.size() &&
        (std::isalnum(static_cast<unsigned char>(text_[after])) || text_[after] == '_')) {
      return false;
    }
    at_ = after;
    return true;
  }
  void Expect(const std::string& word) {
    if (!Take(word)) throw Refused("\"" + word + "\" expected");
  }

  static Part Logical(std::string sql) { return {std::move(sql), 'L'}; }
  static void Need(const Part& part, char type, const std::string& what) {
    if (part.type != type) throw Refused(what + " needs a " + std::string(1, type) + " value");
  }
  // DTOS standing inside a larger expression.
  std::string Value(const Part& part) const {
    // A lone DTOS stays the bare column. Inside a larger expression it must become YYYYMMDD text,
    // which is written for SQLite only; PostgreSQL allows only immutable functions in an index,
    // and its to_char is not one.
    if (!part.dtos) return part.sql;
    if (postgresql_) throw Refused("DTOS inside an expression has no fixed text form in PostgreSQL");
    return "strftime('%Y%m%d', " + part.sql + ")";
  }

  // operand { word operand }, every operand logical.
  Part Logicals(const char* word, const char* sql, Part (Reader::*operand)()) {
    // Types are checked only once the word is found, so a single operand of any type passes
    // through. That is what lets brackets hold a text or number.
    Part left = (this->*operand)();
    while (Take(word)) {
      Part right = (this->*operand)();
      Need(left, 'L', word);
      Need(right, 'L', word);
      left = Logical("(" + left.sql + " " + sql + " " + right.sql + ")");
    }
    return left;
  }
  // Each level calls the next tighter one: .OR., .AND., .NOT., comparison, sum, product, sign,
  // primary.
  Part Or() { return Logicals(".OR.", "OR", &Reader::And); }
  Part And() { return Logicals(".AND.", "AND", &Reader::Not); }
  Part Not() {
    if (Take(".NOT.") || Take("!")) {
      // Reads a whole comparison, so .NOT. A = B negates the comparison and not A alone.
      Part operand = Not();
      Need(operand, 'L', ".NOT.");
      return Logical("(NOT " + operand.sql + ")");
    }
    return Comparison();
  }
  Part Comparison() {
    Part left = Sum();
    struct Relation {
      const char* dbase;
      const char* sql;
    };
    // Longest first, so that <= is not read as <.
    static const Relation kRelations[] = {{"==", "="}, {"<>", "<>"}, {"!=", "<>"}, {"<=", "<="},
                                          {">=", ">="}, {"#", "<>"},  {"=", "="},   {"<", "<"},
                                          {">", ">"}};
    for (const Relation& relation : kRelations) {
      if (!Take(relation.dbase)) continue;
      // At most one relation is read: in A < B < C the second one is left over and refused.
      Part right = Sum();
      if (left.type != right.type) throw Refused("a comparison of different types");
      const std::string op = relation.dbase;
      if (left.type == 'C' && op == "=") {
        // dBase compares texts only over the length of the right side.
        if (!right.literal) throw Refused("= on texts needs a literal on its right");
        if (right.literal->empty()) return Logical("(1 = 1)");
        // NAME = "Ab" compares the first 2 characters of NAME with 'Ab'. The length is in
        // characters because SQL's substr counts those, not bytes.
        return Logical("(substr(" + Value(left) + ", 1, " + std::to_string(Utf8Length(*right.literal)) +
                       ") = " + right.sql + ")");
      }
      return Logical("(" + Value(left) + " " + relation.sql + " " + Value(right) + ")");
    }
    return left;
  }
  Part Sum() {
    // Grouped from the left: A - B - C becomes ((A - B) - C).
    Part left = Product();
    for (;;) {
      const bool plus = Take("+");
      if (!plus && !Take("-")) return left;
      Part right = Product();
      // Only + joins texts. Mixed types such as a text plus a number, or a date plus a number, are
      // refused and not converted.
      if (left.type == 'C' && right.type == 'C' && plus) {
        left = {"(" + Value(left) + " || " + Value(right) + ")", 'C'};
      } else if (left.type == 'N' && right.type == 'N') {
        left = {"(" + left.sql + (plus ? " + " : " - ") + right.sql + ")", 'N'};
      } else {
        throw Refused(std::string(plus ? "+" : "-") + " of these types");
      }
    }
  }
  Part Product() {
    Part left = Unary();
    for (;;) {
      const bool times = Take("*");
      if (!times && !Take("/")) return left;
      Part right = Unary();
      Need(left, 'N', times ? "*" : "/");
      Need(right, 'N', times ? "*" : "/");
      left = {"(" + left.sql + (times ? " * " : " / ") + right.sql + ")", 'N'};
    }
  }
  Part Unary() {
    if (Take("-")) {
      Part operand = Unary();
      Need(operand, 'N', "-");
      return {"(-" + operand.sql + ")", 'N'};
    }
    return Primary();
  }
  Part Primary() {
    Blanks();
    if (at_ >= text_.size()) throw Refused("the expression ends early");
    const char c = text_[at_];
    if (c == '(') {
      ++at_;
      // Brackets start again at the loosest level. The part comes back unchanged, so (NAME) still
      // counts as a plain column.
      Part inner = Or();
      Expect(")");
      return inner;
    }
    if (c == '"' || c == '\'' || c == '[') {
      // The text ends at the first matching close, with no escapes; a quote inside needs another
      // delimiter, as in "it's".
      const char close = c == '[' ? ']' : c;
      const size_t end = text_.find(close, at_ + 1);
      if (end == std::string::npos) throw Refused("a text without its closing quote");
      const std::string text = AnsiToUtf8(text_.substr(at_ + 1, end - at_ - 1));
      at_ = end + 1;
      Part part{QuoteText(text), 'C'};
      // Kept unquoted beside the SQL because Comparison needs its length.
      part.literal = text;
      return part;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
      // Tried before numbers, since a leading dot may also begin one, as in .5.
      if (Take(".T.")) return Logical(postgresql_ ? "TRUE" : "1");
      if (Take(".F.")) return Logical(postgresql_ ? "FALSE" : "0");
      const size_t start = at_;
      while (at_ < text_.size() && (std::isdigit(static_cast<unsigned char>(text_[at_])) || text_[at_] == '.')) {
        ++at_;
      }
      return {text_.substr(start, at_ - start), 'N'};
    }
    if (!std::isalpha(static_cast<unsigned char>(c)) && c != '_') {
      throw Refused("unexpected \"" + text_.substr(at_) + "\"");
    }
    const size_t start = at_;
    while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_')) {
      ++at_;
    }
    const std::string name = UpperText(text_.substr(start, at_ - start));
    // The bracket alone makes it a function, so a field named LEFT is still found as a column.
    if (Take("(")) return Function(name);
    Blanks();
    if (text_.compare(at_, 2, "->") == 0) throw Refused("a field of another table");
    for (const Column& column : columns_) {
      if (UpperText(column.name) != name) continue;
      // Names match in any case, but the SQL takes the column's own spelling. Types not listed
      // below stay text.
      Part part{QuoteIdentifier(column.name), 'C'};
      part.column = &column;
      switch (column.type) {
        case 'N':
        case 'F':
          part.type = 'N';
          break;
        case 'D':
          part.type = 'D';
          break;
        case 'L':
          part.type = 'L';
          break;
        case 'M':
          throw Refused("memo field " + name + " in a key");
      }
      return part;
    }
    throw Refused("no field " + name);
  }

  std::vector<Part> Arguments() {
    std::vector<Part> arguments;
    if (Take(")")) return arguments;
    do {
      // Sum leaves the comma and closing bracket unread for the loop.
      arguments.push_back(Sum());
    } while (Take(","));
    Expect(")");
    return arguments;
  }
  static std::string Number(const Part& part, const std::string& what) {
    if (part.type != 'N' || part.column) throw Refused(what + " needs a number");
    return part.sql;
  }

  Part Function(const std::string& name) {
    const std::vector<Part> a = Arguments();
    // Must run before a[0] and its neighbours are read, as the argument list may be empty.
    auto arity = [&](size_t low, size_t high) {
      if (a.size() < low || a.size() > high) throw Refused(name + " with " + std::to_string(a.size()) + " arguments");
    };
    if (name == "UPPER" || name == "LOWER" || name == "TRIM" || name == "RTRIM" || name == "LTRIM") {
      arity(1, 1);
      Need(a[0], 'C', name);
      // TRIM and RTRIM both cut only trailing blanks, hence one SQL function.
      const std::string function = name == "UPPER" ? "upper" : name == "LOWER" ? "lower" : name == "LTRIM" ? "ltrim" : "rtrim";
      return {function + "(" + Value(a[0]) + ")", 'C'};
    }
    if (name == "DTOS") {
      arity(1, 1);
      Need(a[0], 'D', name);
      // The copy keeps its column, so DTOS(HIRED) alone still counts as a plain column, while type
      // C lets it be joined to texts.
      Part part = a[0];
      part.type = 'C';
      part.dtos = true;
      return part;
    }
    if (name == "STR") {
      arity(1, 3);
      Need(a[0], 'N', name);
      // STR(N) alone means 10 wide without decimals.
      const std::string length = a.size() > 1 ? Number(a[1], "the length of STR") : "10";
      const std::string decimals = a.size() > 2 ? Number(a[2], "the decimals of STR") : "0";
      if (postgresql_) {
        // STR(QTY, 6, 2) turns 3.5 into 3.50 with two blanks before it. The cast is needed because
        // round takes a digit count only for numeric.
        return {"lpad(round(" + a[0].sql + "::numeric, " + decimals + ")::text, " + length + ")", 'C'};
      }
      return {"printf('%" + length + "." + decimals + "f', " + a[0].sql + ")", 'C'};
    }
    if (name == "SUBSTR") {
      arity(2, 3);
      Need(a[0], 'C', name);
      Need(a[1], 'N', name);
      std::string sql = "substr(" + Value(a[0]) + ", " + a[1].sql;
      if (a.size() == 3) {
        Need(a[2], 'N', name);
        sql += ", " + a[2].sql;
      }
      return {sql + ")", 'C'};
    }
    if (name == "LEFT" || name == "RIGHT") {
      arity(2, 2);
      Need(a[0], 'C', name);
      Need(a[1], 'N', name);
      if (postgresql_) return {(name == "LEFT" ? "left(" : "right(") + Value(a[0]) + ", " + a[1].sql + ")", 'C'};
      if (name == "LEFT") return {"substr(" + Value(a[0]) + ", 1, " + a[1].sql + ")", 'C'};
      // A negative start counts from the end in SQLite: -(3) gives the last three characters.
      return {"substr(" + Value(a[0]) + ", -(" + a[1].sql + "))", 'C'};
    }
    throw Refused("the function " + name + " has no equivalent here");
  }

  // Both references belong to the caller and must outlive the reader; Part::column points into the
  // same vector.
  const std::string& text_;
  const std::vector<Column>& columns_;
  const bool postgresql_;
  size_t at_ = 0;
};

Translation Translate(const std::string& text, const std::vector<Column>& columns, Target target,
                      bool condition) {
  Translation translation;
  try {
    Part part = Reader(text, columns, target).Whole(condition);
    if (condition && part.type != 'L') throw Refused("the condition is not logical");
    // DTOS alone keys the dates in date order: the date column itself does the same.
    translation.plain_column = part.column != nullptr;
    translation.sql = part.sql;
  } catch (const Refused& refused) {
    // sql is still empty here, which is how a caller tells a refusal from a translation.
    translation.problem = refused.what();
  }
  return translation;
}

}  // namespace

Translation TranslateKey(const std::string& expression, const std::vector<Column>& columns,
                         Target target) {
  return Translate(expression, columns, target, false);
}

Translation TranslateCondition(const std::string& condition, const std::vector<Column>& columns,
                               Target target) {
  return Translate(condition, columns, target, true);
}

}  // namespace sorvel::sql
