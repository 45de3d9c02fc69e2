// evaluator: Evaluate, the operators and the reading of field values.
#include "expr/evaluator.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "dates/TimeDate.h"
#include "engine/SvUtils.h"
#include "engine/svcommon.h"
#include "expr/expr_tables.h"

namespace sorvel::expr {
namespace {

// A finite value, so the operators that follow a failed division still have an ordinary number to
// work with.
constexpr double kDivideByZeroResult = 1e250;
constexpr size_t kMemoLineLimit = 255;
constexpr size_t kMemoNumberLength = 10;
const char kEmptyText[] = "";

// Orders by bytes, then by length: when one text begins with the other, the shorter is less, so
// "AB" comes before "ABC". The result is negative, zero or positive.
int CompareTexts(const ExprCell& left, const ExprCell& right) {
  const size_t common = std::min(left.length, right.length);
  const int order = std::memcmp(left.value.text, right.value.text, common);
  if (order != 0) return order;
  return left.length < right.length ? -1 : (left.length > right.length ? 1 : 0);
}

std::string_view TextOf(const ExprCell& cell) { return {cell.value.text, cell.length}; }

// The relational operators compare the left text on the length of the right one, so that a
// field compares equal to a literal it begins with, and every operator agrees with "=".
int CompareTextsOnRightLength(const ExprCell& left, const ExprCell& right) {
  // Only the copied cell is shortened; the text itself stays untouched. "SMITHSON" against "SMITH"
  // is cut to 5 characters and is equal, "SMI" against "SMITH" stays shorter and is less, and an
  // empty right text equals everything.
  ExprCell cut = left;
  cut.length = std::min(left.length, right.length);
  return CompareTexts(cut, right);
}

// Arithmetic with the empty date keeps it empty; the days between it and a date are 0.
double DateShift(double day, double days) { return day == kNoDate ? kNoDate : day + days; }
double DaysBetween(double a, double b) { return a == kNoDate || b == kNoDate ? 0 : a - b; }

// The field `number` of the table in `area`, or none when there is no such field to read.
const FieldDescriptor* FieldOf(const DbfFile* table, int number) {
  // Field numbers start at 1. The second check keeps the whole field inside the record buffer, so
  // callers can read field->length bytes from its offset without checking again.
  if (!table || number < 1 || static_cast<size_t>(number) > table->fields.size()) return nullptr;
  const FieldDescriptor& field = table->fields[number - 1];
  if (size_t{field.offset} + field.length > table->record.size()) return nullptr;
  return &field;
}

// Writes the memo lines one after another directly into the free part of the pool and then turns
// them into one stack cell. An empty or unreadable memo still pushes a cell, because the following
// code counts on one value per field.
void PushMemo(Machine& machine, int area, std::string_view number_text) {
  // A block number beyond what the memo file can address points at no memo.
  const double number = ReadNumber(number_text, false);
  // The range is tested on the double, since converting a value outside int32_t would be
  // undefined. Block 0 stands for no memo.
  const int32_t block = number >= 1 && number <= INT32_MAX ? static_cast<int32_t>(number) : 0;
  std::vector<std::string> lines;
  size_t length = 0;
  // The last byte of the pool is kept for the terminating NUL.
  const size_t room = machine.piece_room() > 0 ? machine.piece_room() - 1 : 0;
  if (block > 0 && room > 0 && ReadMemoLines(area, block, lines)) {
    char* out = machine.piece_start();
    for (std::string& line : lines) {
      line.resize(std::min(line.size(), line.find('\0')));  // the text ends at a NUL
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      // Three limits apply: the line's own length, 255 characters per line, and what is left of
      // the pool. A line of 300 characters with 100 bytes left contributes 100, and the loop then
      // stops.
      const size_t take = std::min({line.size(), kMemoLineLimit, room - length});
      std::memcpy(out + length, line.data(), take);
      length += take;
      if (length == room) break;
    }
  }
  machine.EndPiecewise(length, kMemoType);
}

// Pushes exactly one value of the type the opcode promises, whatever the state of the table, so
// that the type rules applied at compile time still hold during evaluation.
void PushField(Machine& machine, int32_t opcode, int number, int area) {
  const DbfFile* table = TableIn(area);
  const FieldDescriptor* field = FieldOf(table, number);
  const int32_t type = FieldTokenType(opcode);
  // Without a field or any record, a blank of the right type is pushed. A character field keeps
  // its width in spaces, so an expression built on it has the same length as with a blank record.
  if (!field || table->record_count == 0) {
    switch (type) {
      case kCharType:
        machine.PushFill(' ', field ? field->length : 0);
        break;
      case kNumType:
        machine.PushNumber(0);
        break;
      case kLogicalType:
        machine.PushLogical(false);
        break;
      case kDateType:
        machine.PushNumber(kNoDate, kDateType);
        break;
      default:
        machine.PushText(kEmptyText, 0, kMemoType);
        break;
    }
    return;
  }
  const char* bytes = reinterpret_cast<const char*>(table->record.data()) + field->offset;
  const std::string_view text(bytes, field->length);
  switch (type) {
    case kCharType: {
      const void* nul = std::memchr(bytes, '\0', field->length);
      // A NUL ends the text early; otherwise the full field width is used, trailing spaces
      // included.
      machine.PushText(bytes, nul ? static_cast<const char*>(nul) - bytes : field->length);
      break;
    }
    case kNumType:
      machine.PushNumber(ReadNumber(text, false));
      break;
    case kLogicalType: {
      // Anything but Y or T in either case is false, a blank or a question mark included.
      const char c = field->length > 0 ? bytes[0] : ' ';
      machine.PushLogical(c == 'Y' || c == 'y' || c == 'T' || c == 't');
      break;
    }
    case kDateType:
      machine.PushNumber(DtosToDayNumber(std::string(text)), kDateType);
      break;
    default:
      PushMemo(machine, area, text.substr(0, kMemoNumberLength));
      break;
  }
}

double DivideOrReport(double dividend, double divisor) {
  if (divisor != 0) return dividend / divisor;
  // The error is recorded but evaluation goes on, so a caller has to look at the error state to
  // tell this result from a real one.
  SetError(kDivideByZero, "Error during evaluation: Divide by 0 [Evaluate/Engine]");
  return kDivideByZeroResult;
}

// Left raised to right as e^(right * ln left); logarithms exist only for positive numbers, so
// the rest goes by the ordinary power.
double Power(double base, double exponent) {
  // With base 2 and exponent 3 this is e^(3 * ln 2), about 8. A base of -2 with exponent 2 goes to
  // std::pow and gives 4.
  if (base > 0) return std::exp(exponent * std::log(base));
  return std::pow(base, exponent);
}

bool TextContained(const ExprCell& needle, const ExprCell& haystack) {
  // find would report an empty text at position 0, so this test is what makes an empty needle
  // contained in nothing.
  if (needle.length == 0) return false;
  return TextOf(haystack).find(TextOf(needle)) != std::string_view::npos;
}

// Joins two texts, cut at kMaxText. With move_trailing_spaces the left text's trailing spaces go
// behind the right text: "AB  " and "CD" keep 2 characters, add 2, then 2 spaces, giving "ABCD  ",
// so the total length is unchanged.
void Concatenate(Machine& machine, bool move_trailing_spaces) {
  const ExprCell& left = machine.Argument(2, 0);
  const ExprCell& right = machine.Argument(2, 1);
  char joined[kMaxText + 1];
  const std::string_view left_text = TextOf(left);
  size_t kept = left_text.size();
  if (move_trailing_spaces) {
    while (kept > 0 && left_text[kept - 1] == ' ') --kept;
  }
  size_t length = std::min(kept, kMaxText);
  std::memcpy(joined, left_text.data(), length);
  const size_t from_right = std::min<size_t>(right.length, kMaxText - length);
  std::memcpy(joined + length, right.value.text, from_right);
  length += from_right;
  const size_t spaces = std::min(left_text.size() - kept, kMaxText - length);
  std::memset(joined + length, ' ', spaces);
  length += spaces;
  // The operands' text may lie in the pool that the result is pushed to, so the join is completed
  // in the local buffer before they are released.
  machine.Pop(2);
  machine.PushText(joined, length);
}

// Runs a binary operator whose operands are on top of the stack.
void Binary(Machine& machine, int32_t opcode) {
  // Argument 0 is the left operand and 1 the right, in source order. a and b are read for every
  // opcode but mean something only for numbers and dates; text and logical cases use the cells.
  ExprCell& left = machine.Argument(2, 0);
  const ExprCell& right = machine.Argument(2, 1);
  const double a = left.value.number;
  const double b = right.value.number;
  // The value is an argument, so it is computed in full before Pop releases the operands. Popping
  // earlier would leave left and right referring to cells no longer in use.
  auto number = [&](double value, int32_t type = kNumType) {
    machine.Pop(2);
    machine.PushNumber(value, type);
  };
  auto logical = [&](bool value) {
    machine.Pop(2);
    machine.PushLogical(value);
  };
  switch (opcode) {
    case kAddNum:
      return number(a + b);
    case kAddNumDate:
      // Here the date is the right operand, hence the swapped arguments; DateShift wants the day
      // first.
      return number(DateShift(b, a), kDateType);
    case kAddDateNum:
      return number(DateShift(a, b), kDateType);
    case kConcat:
      return Concatenate(machine, false);
    case kSubNum:
      return number(a - b);
    case kSubDateNum:
      return number(DateShift(a, -b), kDateType);
    case kSubDates:
      return number(DaysBetween(a, b));
    case kConcatTrim:
      return Concatenate(machine, true);
    case kMul:
      return number(a * b);
    case kDiv:
      return number(DivideOrReport(a, b));
    case kPower:
      return number(Power(a, b));
    case kEqNum:
      // All six numeric relations go through CompareNumbers, so they cannot contradict one
      // another. Dates are compared directly as day numbers.
      return logical(CompareNumbers(a, b) == 0);
    case kEqDate:
      return logical(a == b);
    case kEqText:
      return logical(CompareTextsOnRightLength(left, right) == 0);
    case kEqLogical:
      return logical(left.value.logical == right.value.logical);
    case kExactEqText:
      // Unlike "=", this compares whole lengths: "SMITH " and "SMITH" differ by the trailing
      // space.
      return logical(CompareTexts(left, right) == 0);
    case kContained:
      return logical(TextContained(left, right));
    case kGtNum:
      return logical(CompareNumbers(a, b) > 0);
    case kGtDate:
      return logical(a > b);
    case kGtText:
      return logical(CompareTextsOnRightLength(left, right) > 0);
    case kLtNum:
      return logical(CompareNumbers(a, b) < 0);
    case kLtDate:
      return logical(a < b);
    case kLtText:
      return logical(CompareTextsOnRightLength(left, right) < 0);
    case kNeNum:
      return logical(CompareNumbers(a, b) != 0);
    case kNeDate:
      return logical(a != b);
    case kNeText:
      return logical(CompareTextsOnRightLength(left, right) != 0);
    case kNeLogical:
      return logical(left.value.logical != right.value.logical);
    case kLeNum:
      return logical(CompareNumbers(a, b) <= 0);
    case kLeDate:
      return logical(a <= b);
    case kLeText:
      return logical(CompareTextsOnRightLength(left, right) <= 0);
    case kGeNum:
      return logical(CompareNumbers(a, b) >= 0);
    case kGeDate:
      return logical(a >= b);
    case kGeText:
      return logical(CompareTextsOnRightLength(left, right) >= 0);
    case kOr:
      // Both sides have already been evaluated, as postfix code has no jumps. A division by zero
      // on the right is therefore reported even when the left side decides the answer.
      return logical(left.value.logical != 0 || right.value.logical != 0);
    case kAnd:
      return logical(left.value.logical != 0 && right.value.logical != 0);
    default:
      return;
  }
}

using FunctionRunner = void (*)(Machine&, const ExprCell&);

struct FunctionGroup {
  int32_t token;
  FunctionRunner run;
};

// Assigns each function token to the runner for its family. Order is irrelevant because the
// entries are spread into an indexed table; a token left out has a null runner and Evaluate skips
// it.
constexpr FunctionGroup kFunctionGroups[] = {
    {kAbs, RunNumberFunction},     {kAsc, RunNumberFunction},   {kAt, RunNumberFunction},
    {kCdow, RunDateFunction},      {kChr, RunTextFunction},     {kCmonth, RunDateFunction},
    {kCtod, RunDateFunction},      {kDate, RunDateFunction},    {kDay, RunDateFunction},
    {kDeleted, RunNumberFunction}, {kDow, RunDateFunction},     {kDtoc, RunDateFunction},
    {kDtos, RunDateFunction},      {kIif, RunTextFunction},     {kInt, RunNumberFunction},
    {kLeft, RunTextFunction},      {kLen, RunNumberFunction},   {kLower, RunTextFunction},
    {kLtrim, RunTextFunction},     {kMax, RunNumberFunction},   {kMin, RunNumberFunction},
    {kMod, RunNumberFunction},     {kMonth, RunDateFunction},   {kRecno, RunNumberFunction},
    {kReplicate, RunTextFunction}, {kRight, RunTextFunction},   {kRound, RunNumberFunction},
    {kRtrim, RunTextFunction},     {kSoundex, RunTextFunction}, {kSpace, RunTextFunction},
    {kStr, RunTextFunction},       {kStuff, RunTextFunction},   {kSubstr, RunTextFunction},
    {kTrim, RunTextFunction},      {kUpper, RunTextFunction},   {kVal, RunNumberFunction},
    {kYear, RunDateFunction},
};

// Built at compile time for direct lookup by token - kFirstFunction. A group token outside the
// function range would index past the array and stop the build.
struct FunctionTable {
  FunctionRunner runners[kLastFunction - kFirstFunction + 1] = {};
  constexpr FunctionTable() {
    for (const FunctionGroup& group : kFunctionGroups)
      runners[group.token - kFirstFunction] = group.run;
  }
};
constexpr FunctionTable kFunctionTable;

}  // namespace

void Machine::PushFill(char c, size_t count) {
  char filled[kMaxText + 1];
  // The buffer is on the stack, so the count is cut to its size before it is filled.
  count = std::min(count, kMaxText);
  std::memset(filled, c, count);
  PushText(filled, count);
}

// Pushes an empty text without taking a byte from the pool, for when not even a NUL would fit.
void Machine::PushEmptyOutsidePool(int32_t type) {
  ExprCell& cell = *next_++;
  cell.type = type;
  cell.value.text = kEmptyText;
  cell.length = 0;
}

// Closes a text the caller has already written at the cursor. length must be less than piece_room,
// as the NUL goes right behind it; a text of 5 characters moves the cursor by 6.
void Machine::EndPiecewise(size_t length, int32_t type) {
  if (piece_room() == 0) {
    PushEmptyOutsidePool(type);
    return;
  }
  cursor_[length] = '\0';
  ExprCell& cell = *next_++;
  cell.type = type;
  cell.value.text = cursor_;
  cell.length = static_cast<uint32_t>(length);
  cursor_ += length + 1;
}

void Machine::ReportPoolOverflow() {
  SetError(kPoolOverflow, "Working pool overflow [PARSER/Allocate]");
}

// Drops the fraction toward zero, 2.9 to 2 and -2.9 to -2, and limits the size so the conversion
// to int is defined: 1e12 becomes 1000000000. NaN is handled first because clamp would let it
// through.
int ToCount(double value) {
  constexpr double kLimit = 1e9;
  if (std::isnan(value)) return 0;
  return static_cast<int>(std::clamp(std::trunc(value), -kLimit, kLimit));
}

// Reads the longest numeric beginning and ignores the rest: "  -3.50" gives -3.5, "12AB" gives 12,
// blank text gives 0. The exponent is accepted only if asked for, so "1E3" from a field reads as
// 1.
double ReadNumber(std::string_view text, bool exponent) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  const size_t start = i;
  auto digits = [&] {
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  };
  digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    digits();
  }
  // No digits at all, or a lone point, is 0. This also ensures the buffer below is not empty when
  // front() is called.
  if (i == start || (i == start + 1 && text[start] == '.')) return 0;
  if (exponent && i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '-' || text[j] == '+')) ++j;
    // An E counts as an exponent only with a digit behind it; i moves on only then, so "5E+" still
    // reads as 5.
    if (j < text.size() && text[j] >= '0' && text[j] <= '9') {
      i = j;
      digits();
    }
  }
  double value = 0;
  // The grammar checked above is a subset of what from_chars reads, which gives the nearest double.
  std::string buffer(text.substr(start, i - start));
  if (buffer.front() == '.') buffer.insert(buffer.begin(), '0');  // from_chars wants a digit first
  const auto [end, error] = std::from_chars(buffer.data(), buffer.data() + buffer.size(), value);
  // from_chars leaves value unchanged on a range error, so the exponent's sign decides: 1e-400
  // becomes 0 and 1e400 becomes HUGE_VAL.
  if (error == std::errc::result_out_of_range) {
    const bool tiny = buffer.find("e-") != std::string::npos || buffer.find("E-") != std::string::npos;
    value = tiny ? 0 : HUGE_VAL;
  }
  (void)end;
  return negative && value != 0 ? -value : value;  // "-0" reads as 0
}

}  // namespace sorvel::expr

namespace sorvel {

// Tells whether the whole expression is one numeric field and, if so, gives its stored characters
// without converting them. True with an empty text means the form fits but there is no field or
// record to read.
bool SoleNumericFieldText(const CompiledExpr& handle, std::string& text) {
  using namespace expr;
  const std::vector<ExprCell>& code = handle.code;
  constexpr int32_t kNumField = kCharField + 1;
  // A plain field compiles to its number, the field opcode and the end mark, 3 cells; an alias
  // adds the area for 4. The opcode test is needed as well, since 5 + 3 also has 4 cells.
  const bool plain = code.size() == 3 && code[1].opcode == kNumField;
  const bool qualified = code.size() == 4 && code[2].opcode == kNumField + kAliasOffset;
  if (!plain && !qualified) return false;
  const int area = qualified ? code[1].value.logical : SelectedArea();
  const DbfFile* table = TableIn(area);
  const FieldDescriptor* field = FieldOf(table, code[0].value.logical);
  text.clear();
  if (field && table->record_count > 0) {
    text.assign(reinterpret_cast<const char*>(table->record.data()) + field->offset, field->length);
  }
  return true;
}

// Runs the postfix code and returns the handle's result pointer. It points into storage the handle
// owns or at a constant empty text, so the next evaluation of the same handle can overwrite the
// value.
const void* Evaluate(CompiledExpr* handle) {
  using namespace expr;
  if (!handle) return nullptr;
  Machine machine(*handle);
  // There is no bounds check: the loop relies on the end mark that a successful compilation
  // appends.
  for (const ExprCell* cell = handle->code.data();; ++cell) {
    const int32_t opcode = cell->opcode;
    if (opcode == kPushConstant) {
      if (cell->type == kCharType) {
        machine.PushText(cell->value.text, cell->length);
      } else {
        machine.PushCell(*cell);  // numbers, dates, logicals
      }
    } else if (opcode == kEndOfCode) {
      break;
    } else if (IsFieldToken(opcode)) {
      const bool qualified = opcode >= kCharField + kAliasOffset;
      const int number = machine.Argument(cell->arg_count, 0).value.logical;
      // Without an alias the work area is resolved now, not at compile time, so the same handle
      // follows a change of the selected area.
      const int area = qualified ? machine.Argument(2, 1).value.logical : SelectedArea();
      machine.Pop(cell->arg_count);
      PushField(machine, opcode, number, area);
    } else if (IsFunctionToken(opcode)) {
      const FunctionRunner run = kFunctionTable.runners[opcode - kFirstFunction];
      if (run) run(machine, *cell);
    } else if (opcode == kNot) {
      // Prefix operators change the top value in place; the stack depth stays the same.
      machine.Top().value.logical = machine.Top().value.logical ? 0 : 1;
    } else if (opcode == kNegate) {
      machine.Top().value.number = -machine.Top().value.number;
    } else {
      Binary(machine, opcode);
    }
  }
  // A text result is read at the start of the pool.
  if ((handle->result_type == 'C' || handle->result_type == 'M') && handle->pool) {
    const ExprCell& bottom = *machine.Bottom();
    // The final text can lie outside the pool, or further inside it, while handle->result is fixed
    // at the pool's start. memmove is used since the two ranges may overlap, and a pool that
    // exists has at least one byte, so pool_size - 1 cannot wrap.
    if (bottom.value.text != handle->pool.get()) {
      const size_t length = std::min<size_t>(bottom.length, handle->pool_size - 1u);
      std::memmove(handle->pool.get(), bottom.value.text, length);
      handle->pool[length] = '\0';
    }
  }
  return handle->result;
}

}  // namespace sorvel
