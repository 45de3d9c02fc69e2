// key_maker: normalising expression texts and making keys.
#include "index/key_maker.h"

#include <cstring>

#include "engine/codepage.h"
#include "engine/dbf4.h"
#include "expr/SvParser.h"
#include "index/SvNdxLow.h"
#include "index/expr_hooks.h"

namespace sorvel {
namespace {

// Turns an expression's value for the current record into index key bytes. A KeyExpression owns
// one compiled handle; its Evaluate methods call Run, which leaves the result in the handle, and
// then read it from there. MakeKey picks the encoding by key type. BlankRecordTextLength swaps in
// a blank record for one evaluation, while NormaliseExpression works on the expression's text
// alone.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::unique_ptr<KeyExpression> KeyExpression::Compile(const std::string& text) {
  CompiledExpr* handle = AssignExpr(text);
  if (!handle) return nullptr;
  return std::unique_ptr<KeyExpression>(new KeyExpression(handle));
}

KeyExpression::~KeyExpression() { FreeExpr(handle_); }

char KeyExpression::type() const { return handle_->result_type; }
int KeyExpression::decimals() const { return handle_->decimals; }

void KeyExpression::Run() {
  if (expr_hooks.ExprEvaluate) {
    expr_hooks.ExprEvaluate(handle_);
  } else {
    Evaluate(handle_);
  }
}

std::string KeyExpression::EvaluateText() {
  Run();
  return ResultText(*handle_);
}

std::string_view KeyExpression::EvaluateTextInPlace() {
  Run();
  const auto* text = static_cast<const char*>(handle_->result);
  // The view ends at the first zero byte of the result, and a null result counts as empty text.
  return text ? std::string_view(text) : std::string_view();
}

double KeyExpression::EvaluateNumber() {
  Run();
  return ResultNumber(*handle_);
}

void KeyExpression::MakeNumKey(uint8_t* key) {
  std::string field_text;
  // A sole numeric field goes into the key as text: a double holds only about 15 significant
  // digits, while the key keeps 20.
  if (SoleNumericFieldText(*handle_, field_text)) {
    NumTextToKey(key, field_text, handle_->value_decimals);
  } else {
    NumToKey(key, EvaluateNumber(), handle_->value_decimals);
  }
}

bool KeyExpression::EvaluateLogical() {
  Run();
  return ResultLogical(*handle_);
}

size_t BlankRecordTextLength(KeyExpression& key) {
  Workarea* area = CurrentWorkarea();
  if (!area) return key.EvaluateText().size();
  const std::vector<uint8_t> record = area->dbf.record;
  const uint32_t current = area->dbf.current_record;
  ClearRecord();
  const size_t length = key.EvaluateText().size();
  area->dbf.record = record;
  area->dbf.current_record = current;
  // Putting the bytes back does not touch the typed record, so it is loaded from them again.
  RecordToTyped();
  return length;
}

std::string NormaliseExpression(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  char quote = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (quote) {
      result += c;
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      result += c;
      continue;
    }
    if (IsBlank(c)) {
      // Looking one character ahead leaves just the last blank of a run to be judged: a, two
      // blanks, =, blank, b becomes "A= B", as the blank after = is kept.
      const char next = at + 1 < text.size() ? text[at + 1] : '\0';
      if (!(IsBlank(next) || next == '\0' || next == '"' || next == '\'' || next == '=')) result += ' ';
      continue;
    }
    result += UpperAscii(c);
  }
  return result;
}

void MakeKey(KeyExpression& expression, char key_type, uint16_t key_length, bool oem, uint8_t* key) {
  switch (key_type) {
    case kNumKeyType:
    case kFloatKeyType:
      expression.MakeNumKey(key);
      break;
    case kDateKeyType:
      DayNumberToKey(key, expression.EvaluateNumber());
      break;
    default: {
      const std::string_view text = expression.EvaluateTextInPlace();
      const size_t used = std::min<size_t>(text.size(), key_length);
      std::memcpy(key, text.data(), used);
      std::memset(key + used, ' ', key_length - used);
      if (oem) AnsiToOemBytes(key, used);
    }
  }
  // The buffer needs key_length + 1 bytes: "AB" with length 5 gives AB, three blanks and this
  // zero.
  key[key_length] = 0;
}

}  // namespace sorvel
