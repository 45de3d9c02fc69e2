// key_maker: the key of the current record for a tag, from the tag's key expression, and whether
// the record satisfies the tag's FOR condition. The index reaches the expression language only
// through key_expression_hooks, which the expression language fills when it starts; without it a
// tag cannot be opened.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace sorvel {

// A compiled key expression or FOR condition, evaluated against the current records of the open
// tables. Its result type (C, N, F, D or L) and decimals are fixed when compiled.
class KeyExpression {
 public:
  virtual ~KeyExpression() = default;
  virtual char type() const = 0;
  virtual int decimals() const = 0;
  virtual std::string EvaluateText() = 0;
  virtual double EvaluateNumber() = 0;  // N and F values, and the day number of a D value
  virtual bool EvaluateLogical() = 0;
};

struct KeyExpressionHooks {
  // Compiles `text`; empty when it does not compile (the failure then went through SetError).
  std::unique_ptr<KeyExpression> (*compile)(const std::string& text) = nullptr;
};
inline KeyExpressionHooks key_expression_hooks;

// The expression text as the index stores it: outside quotes letters become capitals and runs of
// blanks and tabs shrink to one blank, which is dropped before a blank, a quote, "=" or the end.
std::string NormaliseExpression(std::string_view text);

// The key for a tag of `key_type` and `key_length` into `key` (key length bytes and a zero byte).
// A character key is converted to the OEM code page when the table is OEM, and blank-padded.
void MakeKey(KeyExpression& expression, char key_type, uint16_t key_length, bool oem, uint8_t* key);

}  // namespace sorvel
