// functions_text: the functions that give texts. The case and trim functions and LEFT and RIGHT
// change the text on top of the stack in place; the others build their text apart and push it.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/SvUtils.h"
#include "expr/evaluator.h"
#include "index/SvNdxLow.h"

namespace sorvel::expr {
namespace {

// The width STR uses when it is called with the number alone.
constexpr int kDefaultStrWidth = 10;
constexpr int kMaxStrDecimals = 255;

std::string_view TextOf(const ExprCell& cell) { return {cell.value.text, cell.length}; }

// One byte replaces one byte, so length and pool cursor stay as they are. An empty text is left
// before the loop because its storage is shared.
void MapTop(Machine& machine, const std::array<uint8_t, 256>& table) {
  const uint32_t length = machine.Top().length;
  if (length == 0) return;
  char* text = machine.WritableTop();
  for (uint32_t i = 0; i < length; ++i) {
    text[i] = static_cast<char>(table[static_cast<uint8_t>(text[i])]);
  }
}

void TrimLeftTop(Machine& machine) {
  const std::string_view text = TextOf(machine.Top());
  // For a text of blanks alone the search gives npos; the minimum turns that into the full length,
  // and the text is shortened to nothing.
  const size_t blanks = std::min(text.find_first_not_of(' '), text.size());
  if (blanks == 0) return;
  char* writable = machine.WritableTop();
  // Source and target overlap, which memmove allows and memcpy does not. ShortenTop then sets the
  // new NUL and draws the pool cursor back.
  std::memmove(writable, writable + blanks, text.size() - blanks);
  machine.ShortenTop(text.size() - blanks);
}

// With nothing to trim, ShortenTop returns without writing, so an empty shared text is not touched
// here either.
void TrimRightTop(Machine& machine) {
  const std::string_view text = TextOf(machine.Top());
  const size_t last = text.find_last_not_of(' ');
  machine.ShortenTop(last == std::string_view::npos ? 0 : last + 1);
}

// The count has to be read and popped first, which brings the text to the top. A negative count
// gives an empty text, and one beyond the length leaves the text whole.
void Left(Machine& machine) {
  const int count = ToCount(machine.Top().value.number);
  machine.Pop(1);
  machine.ShortenTop(static_cast<size_t>(std::max(count, 0)));
}

// Moves the tail to the front and shortens: RIGHT("hello", 2) copies "lo" from offset 3 to offset
// 0. A negative count leaves the text whole, unlike in LEFT, where it empties it.
void Right(Machine& machine) {
  const int count = ToCount(machine.Top().value.number);
  machine.Pop(1);
  const size_t length = machine.Top().length;
  if (count < 0 || static_cast<size_t>(count) >= length) return;
  char* text = machine.WritableTop();
  std::memmove(text, text + length - count, count);
  machine.ShortenTop(static_cast<size_t>(count));
}

// The code wraps at 256, so 321 gives 65, "A", and -1 gives 255. A number that is not finite
// counts as 0, and 0 gives an empty text, since a NUL would end a pool text anyway.
void Chr(Machine& machine) {
  const double n = machine.Top().value.number;
  double code = std::isfinite(n) ? std::fmod(std::trunc(n), 256.0) : 0;
  if (code < 0) code += 256;
  const char c = static_cast<char>(static_cast<uint8_t>(code));
  machine.Pop(1);
  machine.PushText(&c, c == '\0' ? 0 : 1);
}

void Space(Machine& machine) {
  const int count = ToCount(machine.Top().value.number);
  machine.Pop(1);
  machine.PushFill(' ', static_cast<size_t>(std::max(count, 0)));
}

// The result is built apart because its place in the pool is that of the source. Copies stop at
// kMaxText, the last one being cut: "ab" 200 times gives 127 whole copies and one "a". An empty
// text skips the loop, which could otherwise run for the full count without adding anything.
void Replicate(Machine& machine) {
  const std::string_view text = TextOf(machine.Argument(2, 0));
  const int times = ToCount(machine.Argument(2, 1).value.number);
  char built[kMaxText];
  size_t length = 0;
  for (int i = 0; i < times && !text.empty() && length < kMaxText; ++i) {
    const size_t take = std::min(text.size(), kMaxText - length);
    std::memcpy(built + length, text.data(), take);
    length += take;
  }
  machine.Pop(2);
  machine.PushText(built, length);
}

// Handles texts: both alternatives are already on the stack and one of them is kept. It is copied
// out before the pop, as the push reuses the pool space of the arguments.
void Iif(Machine& machine) {
  const bool condition = machine.Argument(3, 0).value.logical != 0;
  const ExprCell& chosen = machine.Argument(3, condition ? 1 : 2);
  char copy[kMaxText];
  const size_t length = std::min<size_t>(chosen.length, kMaxText);
  std::memcpy(copy, chosen.value.text, length);
  machine.Pop(3);
  machine.PushText(copy, length);
}

void Soundex(Machine& machine) {
  const std::string code = SoundexCode(TextOf(machine.Top()).substr(0, kMaxText));
  machine.Pop(1);
  machine.PushText(code);
}

// Takes one to three arguments; a missing width is 10 and missing decimals are 0. The arguments
// are copied into locals before Pop, so the cells may go.
void Str(Machine& machine, int count) {
  const double value = machine.Argument(count, 0).value.number;
  int width = count >= 2 ? ToCount(machine.Argument(count, 1).value.number) : kDefaultStrWidth;
  int decimals = count >= 3 ? ToCount(machine.Argument(count, 2).value.number) : 0;
  // The upper bound keeps the padded text within the buffer below; a negative width becomes 0 and
  // ends in an empty text.
  width = std::clamp(width, 0, static_cast<int>(kMaxText));
  decimals = std::clamp(decimals, 0, kMaxStrDecimals);
  machine.Pop(count);
  const std::string digits = std::isfinite(value) ? DecimalText(value, decimals) : std::string();
  const int length = static_cast<int>(digits.size());
  // A number that is not finite has no digits and, like one too wide for the field, fills the
  // width with asterisks.
  if (length == 0 || length > width) {
    machine.PushFill('*', static_cast<size_t>(width));
    return;
  }
  char aligned[kMaxText];
  // Cannot go negative, since longer digits have already left above. Digits "3.14" in a width of 6
  // get two blanks in front.
  const size_t pad = static_cast<size_t>(width - length);
  std::memset(aligned, ' ', pad);
  std::memcpy(aligned + pad, digits.data(), digits.size());
  machine.PushText(aligned, static_cast<size_t>(width));
}

// STUFF("abcdef", 3, 2, "XY") has an insertion point of 2 and removes 2 characters, giving "ab",
// "XY" and "ef". Both texts are views into the pool, so the result must be finished before the
// four arguments are popped.
void Stuff(Machine& machine) {
  const std::string_view text = TextOf(machine.Argument(4, 0));
  const int position = ToCount(machine.Argument(4, 1).value.number);
  const int count = ToCount(machine.Argument(4, 2).value.number);
  const std::string_view insert = TextOf(machine.Argument(4, 3));
  const int length = static_cast<int>(text.size());
  // Where the insertion goes and how much of the text it replaces.
  size_t at = position < 1 ? 0 : std::min(position - 1, length);
  // Stays 0 when the position is before the text or past its end: the insertion then goes to the
  // front or the end and nothing is lost. Otherwise it is held to what remains, so at + removed
  // does not pass the length and the last substr stays in range.
  size_t removed = 0;
  if (position >= 1 && position <= length && count > 0) {
    removed = static_cast<size_t>(std::min(count, length - position + 1));
  }
  char built[kMaxText];
  size_t out = 0;
  auto append = [&](std::string_view piece) {
    // Takes what still fits, so a result beyond kMaxText loses its tail.
    const size_t take = std::min(piece.size(), kMaxText - out);
    std::memcpy(built + out, piece.data(), take);
    out += take;
  };
  append(text.substr(0, at));
  append(insert);
  append(text.substr(at + removed));
  machine.Pop(4);
  machine.PushText(built, out);
}

// A position below 1 counts as 1. SUBSTR("hello", 2, 3) moves the start by 1 and takes min(3, 4) =
// 3 characters, "ell". A position past the end or a negative count gives an empty text.
void Substr(Machine& machine) {
  const ExprCell& text = machine.Argument(3, 0);
  const int position = std::max(ToCount(machine.Argument(3, 1).value.number), 1);
  const int count = ToCount(machine.Argument(3, 2).value.number);
  const int length = static_cast<int>(text.length);
  // Start and length are copied out of the cell because PushText writes its result into that same
  // cell.
  const char* start = text.value.text;
  size_t taken = 0;
  if (position <= length && count >= 0) {
    start += position - 1;
    taken = static_cast<size_t>(std::min(count, length - position + 1));
  }
  machine.Pop(3);
  machine.PushText(start, taken);  // the text just popped is still in place
}

}  // namespace

void RunTextFunction(Machine& machine, const ExprCell& call) {
  switch (call.opcode) {
    case kUpper:
      return MapTop(machine, kAnsiUpper);
    case kLower:
      return MapTop(machine, kAnsiLower);
    case kLtrim:
      return TrimLeftTop(machine);
    case kRtrim:
    case kTrim:
      return TrimRightTop(machine);
    case kLeft:
      return Left(machine);
    case kRight:
      return Right(machine);
    case kChr:
      return Chr(machine);
    case kSpace:
      return Space(machine);
    case kReplicate:
      return Replicate(machine);
    case kIif:
      return Iif(machine);
    case kSoundex:
      return Soundex(machine);
    case kStr:
      // STR is the one function here whose argument count varies, so it needs the count from the
      // call cell to find its first argument.
      return Str(machine, call.arg_count);
    case kStuff:
      return Stuff(machine);
    case kSubstr:
      return Substr(machine);
    default:
      return;
  }
}

}  // namespace sorvel::expr
