// form_text: a tokenizer and a recursive-descent reader of the text form.
#include "platform/ui/form_text.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <strings.h>

namespace sorvel {
namespace {

// Nesting deeper than this is not a form but an attack on the stack.
constexpr int kMaxDepth = 64;

// kEnd is also what the lexer goes on returning once the text is used up, so peeking or taking at
// the end does no harm.
enum class Tok { kEnd, kIdent, kInteger, kFloat, kString, kSymbol };

// Just the field that fits the kind is filled, and the others keep their defaults. The line is
// where the token starts, which for a joined string can be several lines before its end.
struct Token {
  Tok kind = Tok::kEnd;
  std::string text;   // identifier, string value, or the symbol
  int64_t integer = 0;
  double number = 0;
  int line = 1;
};

// The cast matters: isalpha is undefined for negative values, which bytes above 127 become where
// char is signed.
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool SameWord(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Splits the text into tokens with one token of lookahead: current_ is already read, and pos_
// stands just behind it. Since text_ is a view, the caller's buffer must outlive the lexer.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) { Advance(); }

  const Token& Peek() const { return current_; }
  Token Take() {
    // Copied out because Advance overwrites current_; a reference obtained from Peek shows the
    // next token after this call.
    Token taken = current_;
    Advance();
    return taken;
  }
  int Line() const { return current_.line; }

  // Hex digits up to "}", spanning lines; the "{" has been taken.
  std::vector<uint8_t> TakeBinary(int line) {
    std::vector<uint8_t> bytes;
    int nibble = -1;
    // Reading resumes right behind the brace, so "{" must still be the current token. Passing it
    // to Take first would make the lexer read the leading hex digits as a number or identifier.
    pos_ = token_end_;
    line_ = current_line_end_;
    while (true) {
      if (pos_ >= text_.size()) throw EFormError(line, "Unterminated binary data");
      const char c = text_[pos_++];
      if (c == '}') break;
      if (c == '\n') ++line_;
      if (std::isspace(static_cast<unsigned char>(c))) continue;
      if (!std::isxdigit(static_cast<unsigned char>(c))) {
        throw EFormError(line_, "Invalid binary data");
      }
      // Letters of either case map to 10 through 15: F becomes f, and 'f' - 'a' + 10 is 15.
      const int digit = std::isdigit(static_cast<unsigned char>(c))
                            ? c - '0'
                            : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
      // The first digit of a pair waits in nibble, where -1 means none is waiting. For 4F, 4 is
      // stored and F then completes the byte 4 * 16 + 15 = 79. Blanks may fall between the two.
      if (nibble < 0) {
        nibble = digit;
      } else {
        bytes.push_back(static_cast<uint8_t>(nibble * 16 + digit));
        nibble = -1;
      }
    }
    if (nibble >= 0) throw EFormError(line_, "Odd number of hex digits in binary data");
    // Replaces the "{" token with whatever follows "}", so the parser goes on as after an ordinary
    // Take.
    Advance();
    return bytes;
  }

 private:
  void SkipBlanks() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '\n') ++line_;
      if (!std::isspace(static_cast<unsigned char>(c))) break;
      ++pos_;
    }
  }

  void Advance() {
    SkipBlanks();
    // Clears the previous token's fields; the kind falls back to kEnd, which the early return
    // below relies on.
    current_ = Token{};
    current_.line = line_;
    if (pos_ >= text_.size()) {
      token_end_ = pos_;
      current_line_end_ = line_;
      return;
    }
    // The first character decides the kind of token. A sign starts a number only if a digit or $
    // follows directly; otherwise it becomes a one-character symbol, as does anything not
    // recognized.
    const char c = text_[pos_];
    if (IsIdentStart(c)) {
      size_t end = pos_;
      while (end < text_.size() && IsIdentChar(text_[end])) ++end;
      current_.kind = Tok::kIdent;
      current_.text = std::string(text_.substr(pos_, end - pos_));
      pos_ = end;
    } else if (c == '\'' || c == '#') {
      ReadString();
    } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '$' ||
               ((c == '-' || c == '+') && pos_ + 1 < text_.size() &&
                (std::isdigit(static_cast<unsigned char>(text_[pos_ + 1])) ||
                 text_[pos_ + 1] == '$'))) {
      ReadNumber();
    } else {
      current_.kind = Tok::kSymbol;
      current_.text = std::string(1, c);
      ++pos_;
    }
    token_end_ = pos_;
    current_line_end_ = line_;
  }

  // A string is a run of quoted parts and #code characters, joined by "+" across lines.
  void ReadString() {
    current_.kind = Tok::kString;
    std::string value;
    // Each turn reads one quoted part or one #code, so 'a'#13#10'b' yields four characters: a,
    // carriage return, line feed, b.
    while (true) {
      if (pos_ < text_.size() && text_[pos_] == '\'') {
        ++pos_;
        while (true) {
          if (pos_ >= text_.size() || text_[pos_] == '\n') {
            throw EFormError(current_.line, "Unterminated string");
          }
          if (text_[pos_] == '\'') {
            // A doubled quote stands for one quote inside the string: 'it''s' gives it's. A single
            // quote closes the part.
            if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
              value.push_back('\'');
              pos_ += 2;
              continue;
            }
            ++pos_;
            break;
          }
          value.push_back(text_[pos_++]);
        }
      } else if (pos_ < text_.size() && text_[pos_] == '#') {
        ++pos_;
        size_t end = pos_;
        while (end < text_.size() && std::isdigit(static_cast<unsigned char>(text_[end]))) ++end;
        unsigned code = 0;
        auto [p, error] = std::from_chars(text_.data() + pos_, text_.data() + end, code);
        // Rejects a # without digits and a code too large for unsigned, where from_chars reports
        // an error.
        if (end == pos_ || error != std::errc() || p != text_.data() + end) {
          throw EFormError(line_, "Invalid character code in string");
        }
        // Codes past the code page have no ANSI character.
        value.push_back(code < 256 ? static_cast<char>(code) : '?');
        pos_ = end;
      } else {
        // A "+" between parts continues the string, also on the next line.
        size_t look = pos_;
        // Newlines are counted apart and added to line_ only if the string does go on. Otherwise
        // pos_ stays where it was and SkipBlanks counts the same newlines later.
        int lines = 0;
        auto skip = [&] {
          while (look < text_.size() && std::isspace(static_cast<unsigned char>(text_[look]))) {
            if (text_[look] == '\n') ++lines;
            ++look;
          }
        };
        skip();
        if (look < text_.size() && text_[look] == '+') {
          ++look;
          skip();
          // The "+" is consumed only when another string part follows it; if not, it is left to be
          // read as the next token.
          if (look < text_.size() && (text_[look] == '\'' || text_[look] == '#')) {
            pos_ = look;
            line_ += lines;
            continue;
          }
        }
        break;
      }
    }
    current_.text = std::move(value);
  }

  void ReadNumber() {
    size_t start = pos_;
    bool negative = false;
    if (text_[pos_] == '-' || text_[pos_] == '+') {
      negative = text_[pos_] == '-';
      ++pos_;
    }
    // After $ come hex digits, so $1F gives 31 and -$10 gives -16. A $ with no digit behind it
    // throws.
    if (pos_ < text_.size() && text_[pos_] == '$') {
      ++pos_;
      size_t end = pos_;
      while (end < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[end]))) ++end;
      uint64_t value = 0;
      auto [p, error] = std::from_chars(text_.data() + pos_, text_.data() + end, value, 16);
      if (end == pos_ || error != std::errc() || p != text_.data() + end) {
        throw EFormError(line_, "Invalid number");
      }
      current_.kind = Tok::kInteger;
      current_.integer = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
      pos_ = end;
      return;
    }
    size_t end = pos_;
    bool is_float = false;
    while (end < text_.size()) {
      // A dot belongs to the number only if a digit follows it, and an exponent only once a
      // fraction has been seen, as in 2.5e-3.
      const char c = text_[end];
      if (std::isdigit(static_cast<unsigned char>(c))) {
        ++end;
      } else if (c == '.' && end + 1 < text_.size() &&
                 std::isdigit(static_cast<unsigned char>(text_[end + 1]))) {
        is_float = true;
        ++end;
      } else if ((c == 'e' || c == 'E') && is_float) {
        ++end;
        if (end < text_.size() && (text_[end] == '-' || text_[end] == '+')) ++end;
      } else {
        break;
      }
    }
    const std::string digits(text_.substr(start, end - start));
    if (is_float) {
      char* parsed_end = nullptr;
      current_.kind = Tok::kFloat;
      current_.number = std::strtod(digits.c_str(), &parsed_end);
      // The scan above is looser than the syntax and lets 1.2.3 through; strtod stops after 1.2,
      // and the leftover characters raise the error here.
      if (parsed_end != digits.c_str() + digits.size()) throw EFormError(line_, "Invalid number");
    } else {
      int64_t value = 0;
      // from_chars accepts a leading minus but not a plus, so a plus is stepped over.
      const char* first = digits.c_str() + (digits[0] == '+' ? 1 : 0);
      auto [p, error] = std::from_chars(first, digits.c_str() + digits.size(), value);
      // Catches values beyond 64 bits, which from_chars reports as out of range instead of
      // wrapping.
      if (error != std::errc() || p != digits.c_str() + digits.size()) {
        throw EFormError(line_, "Invalid number " + digits);
      }
      current_.kind = Tok::kInteger;
      current_.integer = value;
    }
    pos_ = end;
  }

  std::string_view text_;
  size_t pos_ = 0;
  int line_ = 1;
  size_t token_end_ = 0;
  int current_line_end_ = 1;
  Token current_;
};

// Recursive descent over the lexer's tokens. Each method starts with its construct's first token
// as the current one and leaves the first token after the construct; any mismatch throws, so no
// partial tree is returned.
class Parser {
 public:
  explicit Parser(std::string_view text) : lexer_(text) {}

  FormObject ParseRoot() {
    FormObject root = ParseObject(0);
    // A file holds one root object, so a second one or stray text after its end is an error.
    if (lexer_.Peek().kind != Tok::kEnd) {
      throw EFormError(lexer_.Line(), "Text after the end of the form");
    }
    return root;
  }

 private:
  // The kind has to be checked along with the character: the quoted string '[' carries the same
  // text as the symbol.
  bool AtSymbol(char symbol) const {
    return lexer_.Peek().kind == Tok::kSymbol && lexer_.Peek().text[0] == symbol;
  }
  // Words match in any case, so END closes an object too, while a quoted 'end' does not because
  // its kind is kString.
  bool AtWord(const char* word) const {
    return lexer_.Peek().kind == Tok::kIdent && SameWord(lexer_.Peek().text, word);
  }
  bool AtObjectStart() const {
    return AtWord("object") || AtWord("inherited") || AtWord("inline");
  }

  void Expect(char symbol, const char* what) {
    if (!AtSymbol(symbol)) throw EFormError(lexer_.Line(), std::string("Expected ") + what);
    lexer_.Take();
  }

  std::string TakeIdent(const char* what) {
    if (lexer_.Peek().kind != Tok::kIdent) {
      throw EFormError(lexer_.Line(), std::string("Expected ") + what);
    }
    return lexer_.Take().text;
  }

  // ident { "." ident }
  std::string TakeDotted(const char* what) {
    // The lexer returns Font.Name as three tokens, which are joined again here; blanks around the
    // dots are lost.
    std::string path = TakeIdent(what);
    while (AtSymbol('.')) {
      lexer_.Take();
      path.push_back('.');
      path += TakeIdent(what);
    }
    return path;
  }

  FormObject ParseObject(int depth) {
    // Objects and values share this one count. The root is at depth 0, so depth 64 still passes
    // and 65 throws.
    if (depth > kMaxDepth) throw EFormError(lexer_.Line(), "Objects nested too deeply");
    FormObject object;
    object.line = lexer_.Line();
    if (!AtObjectStart()) throw EFormError(lexer_.Line(), "Expected object");
    object.inherited = !SameWord(lexer_.Take().text, "object");
    std::string first = TakeIdent("a component name");
    if (AtSymbol(':')) {
      lexer_.Take();
      object.name = first;
      object.class_name = TakeIdent("a class name");
    } else {
      // Without a colon the single identifier is the class, and the name stays empty.
      object.class_name = first;
    }
    if (AtSymbol('[')) {  // position of an inherited component: not needed to build it
      lexer_.Take();
      if (lexer_.Peek().kind != Tok::kInteger) throw EFormError(lexer_.Line(), "Expected index");
      lexer_.Take();
      Expect(']', "]");
    }
    while (true) {
      if (lexer_.Peek().kind == Tok::kEnd) {
        // Reports the line where the object began, since the end of the text says little about
        // which object lacks its end.
        throw EFormError(object.line, "Object " + object.name + " has no end");
      }
      // Tested before properties are read, which makes end, object, inherited and inline unusable
      // as the first word of a property name.
      if (AtWord("end")) {
        lexer_.Take();
        return object;
      }
      if (AtObjectStart()) {
        // Children and properties go to separate lists, each in written order, but how they were
        // interleaved is not kept.
        object.children.push_back(ParseObject(depth + 1));
      } else {
        object.properties.push_back(ParseProperty(depth));
      }
    }
  }

  FormProperty ParseProperty(int depth) {
    FormProperty property;
    property.line = lexer_.Line();
    property.name = TakeDotted("a property name");
    if (!AtSymbol('=')) throw EFormError(lexer_.Line(), "Expected = after " + property.name);
    lexer_.Take();
    property.value = ParseValue(depth);
    return property;
  }

  FormValue ParseValue(int depth) {
    if (depth > kMaxDepth) throw EFormError(lexer_.Line(), "Values nested too deeply");
    FormValue value;
    value.line = lexer_.Line();
    // A reference to the lexer's current token, so what is needed from it must be read before the
    // next Take; symbol is copied below for that reason.
    const Token& token = lexer_.Peek();
    switch (token.kind) {
      case Tok::kInteger:
        value.kind = FormValue::Kind::kInteger;
        value.integer = lexer_.Take().integer;
        return value;
      case Tok::kFloat:
        value.kind = FormValue::Kind::kFloat;
        value.number = lexer_.Take().number;
        return value;
      case Tok::kString:
        value.kind = FormValue::Kind::kString;
        value.text = lexer_.Take().text;
        return value;
      case Tok::kIdent:
        value.kind = FormValue::Kind::kIdentifier;
        value.text = TakeDotted("an identifier");
        return value;
      case Tok::kEnd:
        throw EFormError(lexer_.Line(), "Expected a value");
      case Tok::kSymbol:
        break;
    }
    const char symbol = token.text[0];
    if (symbol == '[') {
      lexer_.Take();
      value.kind = FormValue::Kind::kSet;
      // [] gives an empty set. After a comma the loop tests for "]" again, so [akLeft,] is
      // accepted with one member.
      while (!AtSymbol(']')) {
        value.names.push_back(TakeIdent("a set member"));
        if (AtSymbol(',')) {
          lexer_.Take();
        } else if (!AtSymbol(']')) {
          throw EFormError(lexer_.Line(), "Expected , or ]");
        }
      }
      lexer_.Take();
    } else if (symbol == '(') {
      lexer_.Take();
      value.kind = FormValue::Kind::kList;
      while (!AtSymbol(')')) value.items.push_back(ParseValue(depth + 1));
      lexer_.Take();
    } else if (symbol == '<') {
      lexer_.Take();
      value.kind = FormValue::Kind::kCollection;
      while (!AtSymbol('>')) {
        FormItem item;
        item.line = lexer_.Line();
        // Also ends the loop when the text runs out before ">", because the end token is not the
        // word item.
        if (!AtWord("item")) throw EFormError(lexer_.Line(), "Expected item");
        lexer_.Take();
        if (AtSymbol('[')) {  // an item's index, written by some versions
          lexer_.Take();
          lexer_.Take();
          Expect(']', "]");
        }
        while (!AtWord("end")) {
          if (lexer_.Peek().kind == Tok::kEnd) throw EFormError(item.line, "Item has no end");
          // The properties go one level deeper, so collections nested inside items count towards
          // the depth limit.
          item.properties.push_back(ParseProperty(depth + 1));
        }
        lexer_.Take();
        value.collection.push_back(std::move(item));
      }
      lexer_.Take();
    } else if (symbol == '{') {
      value.kind = FormValue::Kind::kBinary;
      // The "{" is deliberately not taken first: TakeBinary needs it as the current token to find
      // where the digits start.
      value.bytes = lexer_.TakeBinary(value.line);
    } else {
      throw EFormError(lexer_.Line(), "Unexpected " + token.text);
    }
    return value;
  }

  Lexer lexer_;
};

}  // namespace

// The returned tree owns its strings and bytes, while the parser works on a view, so the text has
// to stay valid just for this call.
FormObject ParseFormText(std::string_view text) { return Parser(text).ParseRoot(); }

}  // namespace sorvel
