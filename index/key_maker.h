// key_maker: the key of the current record for a tag, from the tag's key expression, and whether
// the record satisfies the tag's FOR condition. Expressions are compiled by the expression
// language and evaluated through the evaluation hook it installs when it starts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace sorvel {

struct CompiledExpr;

// A compiled key expression or FOR condition, owned; evaluated against the current records of
// the open tables. Its result type (C, N, D, L or M) and decimals are fixed when compiled.
class KeyExpression {
 public:
  // Empty when the text does not compile (the failure has gone through SetError).
  static std::unique_ptr<KeyExpression> Compile(const std::string& text);
  ~KeyExpression();
  KeyExpression(const KeyExpression&) = delete;
  KeyExpression& operator=(const KeyExpression&) = delete;

  char type() const;
  int decimals() const;
  std::string EvaluateText();
  // The text where the evaluation left it; valid until the expression is evaluated again.
  std::string_view EvaluateTextInPlace();
  double EvaluateNumber();  // N values, and the day number of a D value
  bool EvaluateLogical();
  // The packed decimal key: a numeric field's key from its stored digits, any other expression's
  // from its value with the decimals its operands carry.
  void MakeNumKey(uint8_t* key);

 private:
  explicit KeyExpression(CompiledExpr* handle) : handle_(handle) {}
  void Run();
  CompiledExpr* handle_;
};

// The length of a character key expression's text on a blank record of the selected workarea,
// the record left as it was. A tag takes its key length from it, when built and when opened, so
// that a key of varying length (TRIM(NAME)) gets the same length both times.
size_t BlankRecordTextLength(KeyExpression& key);

// The expression text as the index stores it: outside quotes letters become capitals and runs of
// blanks and tabs shrink to one blank, which is dropped before a blank, a quote, "=" or the end.
std::string NormaliseExpression(std::string_view text);

// The key for a tag of `key_type` and `key_length` into `key` (key length bytes and a zero byte).
// A character key is converted to the OEM code page when the table is OEM, and blank-padded.
void MakeKey(KeyExpression& expression, char key_type, uint16_t key_length, bool oem, uint8_t* key);

}  // namespace sorvel
