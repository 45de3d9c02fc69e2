/*
 * Supplies index tests with a small key expression compiler. While a KeyExpressionsForTests
 * exists, the compile hook is Compile, which turns a text into a FieldExpression; that object
 * reads its field from the selected workarea at each evaluation, not once at compile time.
 */
#include "support/field_expression.h"

#include <cstdlib>
#include <string>

#include "dates/TimeDate.h"
#include "engine/dbf4.h"

namespace sorvel::test {
namespace {

class FieldExpression : public KeyExpression {
 public:
  FieldExpression(int field, bool compares, double bound) : field_(field), compares_(compares), bound_(bound) {}
  char type() const override { return compares_ ? 'L' : FieldType(field_); }
  int decimals() const override { return FieldDec(field_); }
  std::string EvaluateText() override { return std::string(FieldText(field_)); }
  double EvaluateNumber() override {
    const std::string text(FieldText(field_));
    return FieldType(field_) == 'D' ? DtosToDayNumber(text) : std::strtod(text.c_str(), nullptr);
  }
  bool EvaluateLogical() override { return EvaluateNumber() > bound_; }

 private:
  int field_;
  bool compares_;
  double bound_;
};

// Splits "YEAR>1980" at position 4 into the field YEAR and the bound 1980. Without '>' the substr
// length is npos, so the whole text is the field name. An unknown field gives null.
std::unique_ptr<KeyExpression> Compile(const std::string& text) {
  const size_t greater = text.find('>');
  const int field = FieldNo(text.substr(0, greater));
  if (field <= 0) return nullptr;
  const bool compares = greater != std::string::npos;
  return std::make_unique<FieldExpression>(field, compares,
                                           compares ? std::strtod(text.c_str() + greater + 1, nullptr) : 0);
}

}  // namespace

// The hooks are saved before compile is replaced, so nested objects must end in reverse order to
// restore the right ones.
KeyExpressionsForTests::KeyExpressionsForTests() : previous_(key_expression_hooks) {
  key_expression_hooks.compile = Compile;
}

KeyExpressionsForTests::~KeyExpressionsForTests() { key_expression_hooks = previous_; }

}  // namespace sorvel::test
