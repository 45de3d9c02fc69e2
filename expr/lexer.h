// lexer: the tokens of an expression text, read one at a time. The lexer also keeps the estimates
// the compiler sizes a result by: the working pool the texts need, and the length and decimals
// of the last field, number, literal or name read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "expr/keywords.h"

namespace sorvel::expr {

struct Token {
  int32_t code = 0;
  int field_number = 0;                  // fields: 1-based
  int area = 0;                          // fields: the workarea
  double number = 0;                     // numbers
  int decimals = 0;                      // numbers: digits after the point; N and F fields
  const std::string* literal = nullptr;  // string literals: the copy the code will point at
  const Keyword* keyword = nullptr;      // functions and the logical words
};

class Lexer {
 public:
  // `text` must outlive the lexer; literal copies are added to `literals`.
  Lexer(std::string_view text, std::deque<std::string>& literals);

  Token Next();

  // The 0-based position of the last character read, for messages.
  size_t last_read_position() const { return position_ > 0 ? position_ - 1 : 0; }
  size_t pool_size() const { return pool_size_; }
  uint16_t length_estimate() const { return length_estimate_; }
  uint8_t decimal_estimate() const { return decimal_estimate_; }

 private:
  char Get();  // '\0' at the end of the text
  void Unread();
  void ResetEstimates();
  Token Number(char first);
  Token Literal(char quote);
  Token Identifier(char first);
  bool LookUpField(const std::string& identifier, size_t alias_length, bool qualified,
                   Token& token);

  std::string_view text_;
  std::deque<std::string>& literals_;
  size_t position_ = 0;
  bool read_end_ = false;  // the last Get met the end and did not advance
  size_t literal_characters_ = 0;
  size_t pool_size_ = 0;
  uint16_t length_estimate_ = 0;
  uint8_t decimal_estimate_;
};

}  // namespace sorvel::expr
