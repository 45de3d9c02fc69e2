// lexer: characters to tokens, and field names to fields of the open tables.
#include "expr/lexer.h"

#include <charconv>

#include "expr/expr_codes.h"
#include "expr/expr_tables.h"
#include "index/SvNdxLow.h"

namespace sorvel::expr {
namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }
// The point belongs to identifiers so that .AND. and .T. are read in one piece.
bool IsIdentifierChar(char c) { return IsNameChar(c) || c == '.'; }

// Field type letters and the offset of their token from kCharField.
int32_t FieldTypeOffset(char type) {
  // F shares the offset of N, so both become numeric tokens. The -1 for other letters makes
  // LookUpField give up on the field.
  switch (type) {
    case 'C':
      return 0;
    case 'N':
    case 'F':
      return 1;
    case 'L':
      return 2;
    case 'D':
      return 3;
    case 'M':
      return 4;
    default:
      return -1;
  }
}

}  // namespace

// The estimate starts as unset so that a numeric field read before any constant or keyword can
// supply its own decimals.
Lexer::Lexer(std::string_view text, std::deque<std::string>& literals)
    : text_(text.substr(0, kTextLimit)), literals_(literals), decimal_estimate_(kDecimalsUnset) {}

// At the end, or at a NUL in the text, the position does not move, so further calls keep answering
// '\0'. The flag tells Unread that nothing was consumed.
char Lexer::Get() {
  if (position_ >= text_.size() || text_[position_] == '\0') {
    read_end_ = true;
    return '\0';
  }
  read_end_ = false;
  return text_[position_++];
}

// Undoing a read of the end just clears the flag; stepping back as well would deliver the last
// character twice. A second call in a row does step back, which Number and Identifier rely on when
// they return two characters.
void Lexer::Unread() {
  if (read_end_) {
    read_end_ = false;
  } else if (position_ > 0) {
    --position_;
  }
}

// Runs for constants, literals and keywords. Operator characters and fields do not come here, so
// the length of a field survives the operators after it.
void Lexer::ResetEstimates() {
  length_estimate_ = 0;
  decimal_estimate_ = kDefaultDecimals;
}

Token Lexer::Next() {
  char c = Get();
  while (c == ' ' || c == '\t') c = Get();
  if (c == '\0') return Token{kEndToken};
  if (IsDigit(c)) return Number(c);
  if (c == '.') {
    // Looks one character ahead and puts it back: .5 is a number, while .T. goes on to become an
    // identifier.
    const char next = Get();
    Unread();
    if (IsDigit(next)) return Number(c);
  }
  if (c == '"' || c == '\'') return Literal(c);
  if (IsLetter(c) || c == '_' || c == '.') return Identifier(c);

  // Consumes the next character if it matches and otherwise puts it back, so "<" before a name
  // does not swallow its first letter.
  auto followed_by = [this](char next) {
    if (Get() == next) return true;
    Unread();
    return false;
  };
  switch (c) {
    case '=':
      return Token{followed_by('=') ? kExactEqualToken : '='};
    case '*':
      return Token{followed_by('*') ? kPowerToken : '*'};
    case '#':
      return Token{kNotEqualToken};
    case '$':
      return Token{kContainedToken};
    case '>':
      return Token{followed_by('=') ? kGreaterEqualToken : '>'};
    case '<':
      if (followed_by('=')) return Token{kLessEqualToken};
      return Token{followed_by('>') ? kNotEqualToken : '<'};
    default:
      // Any other character is its own token; the unsigned cast keeps it within 0 to 255, below
      // the function tokens.
      return Token{static_cast<unsigned char>(c)};
  }
}

// Collects the characters first and converts them at the end. A second point ends the number, so
// 1.2.3 is read as 1.2 and then .3.
Token Lexer::Number(char first) {
  std::string digits(1, first);
  bool point = first == '.';
  int decimals = 0;
  for (;;) {
    const char c = UpperAscii(Get());
    if (IsDigit(c) || (c == '.' && !point)) {
      if (point && IsDigit(c)) ++decimals;
      point = point || c == '.';
      digits.push_back(c);
    } else if (c == 'E') {
      digits.push_back(c);
      // A sign belongs to the exponent only when a digit follows it: 1E-2, but 1E - X.
      const char sign = Get();
      if (sign == '+' || sign == '-') {
        // The digit is put back for the main loop to collect; without a digit, both it and the
        // sign go back, and the sign becomes an operator.
        if (IsDigit(Get())) {
          Unread();
          digits.push_back(sign);
        } else {
          Unread();
          Unread();
        }
      } else {
        Unread();
      }
    } else {
      Unread();
      break;
    }
  }
  Token token{kNumberToken};
  token.decimals = decimals;
  // from_chars reads no leading point; whatever does not convert ("1E", "1E5E3") is ignored from
  // there on.
  if (digits.front() == '.') digits.insert(digits.begin(), '0');
  std::from_chars(digits.data(), digits.data() + digits.size(), token.number);
  ResetEstimates();
  return token;
}

// Ends at the same kind of quote that opened it, so the other kind may stand inside: "it's". There
// is no escape character.
Token Lexer::Literal(char quote) {
  std::string characters;
  for (;;) {
    const char c = Get();
    // Unterminated: a token no production accepts, so that it can never end the text quietly.
    if (c == '\0') return Token{kUnknownToken};
    if (c == quote) break;
    // Counted ahead of both length limits, so the pool estimate covers at least what is stored.
    ++pool_size_;
    if (literal_characters_ < kLiteralBufferLimit) {
      characters.push_back(c);
      ++literal_characters_;
    }
  }
  ++pool_size_;  // the terminating NUL
  if (characters.size() > kMaxText) characters.resize(kMaxText);
  literals_.push_back(std::move(characters));
  Token token{kStringToken};
  // The pointer stays good as more literals arrive, because a deque does not move its elements
  // when one is added at the end.
  token.literal = &literals_.back();
  ResetEstimates();
  return token;
}

// Folds to upper case and writes the arrow as a point: cust->name becomes CUST.NAME with an alias
// length of 4. After the arrow a further point ends the name.
Token Lexer::Identifier(char first) {
  std::string identifier(1, UpperAscii(first));
  bool qualified = false;
  size_t alias_length = 0;
  for (;;) {
    const char c = Get();
    if (qualified ? IsNameChar(c) : IsIdentifierChar(c)) {
      identifier.push_back(UpperAscii(c));
    } else if (c == '-' && !qualified) {
      if (Get() == '>') {
        qualified = true;
        alias_length = identifier.size();
        identifier.push_back('.');
        continue;
      }
      // A minus without ">" is a subtraction, so the character after it and the minus itself both
      // go back.
      Unread();
      Unread();
      break;
    } else {
      Unread();
      break;
    }
  }

  Token token;
  if (LookUpField(identifier, alias_length, qualified, token)) {
    char next = Get();
    while (next == ' ' || next == '\t') next = Get();
    Unread();
    // A field takes precedence over a keyword of the same name unless a parenthesis follows: DATE
    // may be a field, DATE( is the function. In that case the pool bytes counted for the field
    // remain, which merely makes the pool larger.
    if (next != '(') return token;
  }
  ResetEstimates();
  const Keyword& keyword = LookupKeyword(identifier);
  pool_size_ += keyword.pool_bytes;
  token = Token{keyword.token};
  token.keyword = &keyword;
  return token;
}

// Without an alias the selected workarea is searched. An unknown alias, an empty workarea or an
// unknown name gives false, and the caller turns to the keywords.
bool Lexer::LookUpField(const std::string& identifier, size_t alias_length, bool qualified,
                        Token& token) {
  int area = SelectedArea();
  std::string_view name = identifier;
  if (qualified) {
    const std::string_view alias = name.substr(0, std::min(alias_length, kAliasCompareLimit));
    area = AreaOfAlias(alias);
    if (area == 0) return false;
    // Skips the alias by its uncut length plus the point, so an alias over ten characters still
    // leaves the right field name.
    name = name.substr(alias_length + 1);
  }
  const DbfFile* table = TableIn(area);
  if (!table) return false;
  for (size_t i = 0; i < table->fields.size(); ++i) {
    const FieldDescriptor& field = table->fields[i];
    if (field.name != name) continue;
    const int32_t offset = FieldTypeOffset(field.type);
    if (offset < 0) return false;
    length_estimate_ = field.length;
    // Room for the full width of the field and a NUL, added at each mention because one expression
    // may hold several copies at once.
    if (field.type == 'C') pool_size_ += field.length + 1u;
    if (offset == 1) {
      // The first numeric field gives its own decimals and the next one sets the default: a lone
      // field with 4 decimals estimates 4, the sum of two estimates 2.
      decimal_estimate_ = decimal_estimate_ == kDecimalsUnset ? field.decimals : kDefaultDecimals;
    }
    token = Token{kCharField + offset + (qualified ? kAliasOffset : 0)};
    token.decimals = field.decimals;
    // Field numbers count from 1, one more than the index in the field list.
    token.field_number = static_cast<int>(i + 1);
    token.area = area;
    return true;
  }
  return false;
}

}  // namespace sorvel::expr
