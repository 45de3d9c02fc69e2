// expr_codes: the numbers of the expression language. Token codes double as opcodes wherever a
// production emits its own token (fields, functions); value type codes mark code and stack cells.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sorvel::expr {

// Value types.
inline constexpr int32_t kCharType = 331;
// Value types run from 331 to 335 in the order C, N, L, D, M, the same order as the field tokens
// from 321. FieldTokenType has that order written into its table, so a type inserted or moved here
// needs the same change there.
inline constexpr int32_t kNumType = 332;
inline constexpr int32_t kLogicalType = 333;
inline constexpr int32_t kDateType = 334;
// Machine::Pop takes back pool space for cells of this type and of kCharType; a cell of another
// type leaves the pool cursor where it is.
inline constexpr int32_t kMemoType = 335;

char TypeLetter(int32_t type);  // C N L D M, or '?'

// Tokens.
inline constexpr int32_t kEndToken = 0;
// Base of the field tokens. The lexer adds the offset of the type letter and, for a qualified
// name, kAliasOffset: a numeric field read through an alias gives 321 + 1 + 5 = 327, and
// FieldTokenType gets back to kNumType by (327 - 321) % 5 = 1.
inline constexpr int32_t kCharField = 321;  // ... 325 memo field, by FieldTypeOffset
inline constexpr int32_t kAliasOffset = 5;  // 326 to 330: the same, qualified by an alias
// The tokens of literals have the same numbers as kCharType and kNumType, so a bare 331 or 332 is
// a token or a value type depending on where it is held.
inline constexpr int32_t kStringToken = 331;
inline constexpr int32_t kNumberToken = 332;
// Stands for a name found in no table and for a literal without its closing quote.
inline constexpr int32_t kUnknownToken = 336;
inline constexpr int32_t kFalseToken = 337;
inline constexpr int32_t kTrueToken = 338;
inline constexpr int32_t kNotToken = 339;
inline constexpr int32_t kOrToken = 340;
inline constexpr int32_t kAndToken = 341;
inline constexpr int32_t kNotEqualToken = 342;
inline constexpr int32_t kLessEqualToken = 343;
inline constexpr int32_t kGreaterEqualToken = 344;
inline constexpr int32_t kExactEqualToken = 345;
inline constexpr int32_t kContainedToken = 346;
// Single characters are their own token codes, and "**" is folded into the code of '^', so both
// spellings of the power operator reach the parser as one token.
inline constexpr int32_t kPowerToken = '^';
// Function tokens start above 255, the highest code a single character can give, so the two cannot
// be confused.
inline constexpr int32_t kFirstFunction = 257;
// Ends directly below kCharField. A function numbered past 320 would be taken for a field token.
inline constexpr int32_t kLastFunction = 320;

// The bounds are kCharField and the last alias-qualified token, kCharField + 2 * kAliasOffset - 1,
// written out as numbers; they have to follow if either constant changes.
inline bool IsFieldToken(int32_t token) { return token >= 321 && token <= 330; }
// Tests the range and not the table: 258, for example, lies inside it but has no name here, and
// FunctionName answers "?" for it.
inline bool IsFunctionToken(int32_t token) {
  return token >= kFirstFunction && token <= kLastFunction;
}
// The value type a field token pushes: 321/326 C, 322/327 N, 323/328 L, 324/329 D, 325/330 M.
int32_t FieldTokenType(int32_t token);

// Functions.
inline constexpr int32_t kAbs = 257;
inline constexpr int32_t kAsc = 259;
inline constexpr int32_t kAt = 261;
inline constexpr int32_t kCdow = 264;
inline constexpr int32_t kChr = 266;
inline constexpr int32_t kCmonth = 267;
inline constexpr int32_t kCtod = 269;
inline constexpr int32_t kDate = 270;
inline constexpr int32_t kDay = 271;
inline constexpr int32_t kDeleted = 272;
inline constexpr int32_t kDow = 274;
inline constexpr int32_t kDtoc = 275;
inline constexpr int32_t kDtos = 277;
inline constexpr int32_t kIif = 283;
inline constexpr int32_t kInt = 284;
inline constexpr int32_t kLeft = 288;
inline constexpr int32_t kLen = 289;
inline constexpr int32_t kLower = 292;
inline constexpr int32_t kLtrim = 293;
inline constexpr int32_t kMax = 294;
inline constexpr int32_t kMin = 295;
inline constexpr int32_t kMod = 296;
inline constexpr int32_t kMonth = 297;
inline constexpr int32_t kRecno = 300;
inline constexpr int32_t kReplicate = 301;
inline constexpr int32_t kRight = 302;
inline constexpr int32_t kRound = 303;
inline constexpr int32_t kRtrim = 305;
inline constexpr int32_t kSoundex = 308;
inline constexpr int32_t kSpace = 310;
inline constexpr int32_t kStr = 311;
inline constexpr int32_t kStuff = 312;
inline constexpr int32_t kSubstr = 313;
inline constexpr int32_t kTrim = 316;
inline constexpr int32_t kUpper = 318;
inline constexpr int32_t kVal = 319;
inline constexpr int32_t kYear = 320;

// Opcodes of the operators.
inline constexpr int32_t kPushConstant = 0;
// Negative, so it cannot equal a token or any other opcode; 0 would not do, since that is
// kPushConstant.
inline constexpr int32_t kEndOfCode = -1;
// Operator opcodes begin just after the last token, 346. Fields and functions use their token as
// opcode, so an overlap would make one number mean two operations.
inline constexpr int32_t kAddNum = 347;
inline constexpr int32_t kAddNumDate = 348;
inline constexpr int32_t kAddDateNum = 349;
inline constexpr int32_t kConcat = 350;
inline constexpr int32_t kSubNum = 351;
inline constexpr int32_t kSubDateNum = 352;
inline constexpr int32_t kSubDates = 353;
inline constexpr int32_t kConcatTrim = 354;
inline constexpr int32_t kMul = 355;
inline constexpr int32_t kDiv = 356;
inline constexpr int32_t kPower = 357;
inline constexpr int32_t kEqNum = 358;
inline constexpr int32_t kEqDate = 359;
inline constexpr int32_t kEqText = 360;
inline constexpr int32_t kEqLogical = 361;
inline constexpr int32_t kExactEqText = 362;
inline constexpr int32_t kContained = 363;
inline constexpr int32_t kGtNum = 364;
inline constexpr int32_t kGtDate = 365;
inline constexpr int32_t kGtText = 366;
inline constexpr int32_t kLtNum = 367;
inline constexpr int32_t kLtDate = 368;
inline constexpr int32_t kLtText = 369;
inline constexpr int32_t kNeNum = 370;
inline constexpr int32_t kNeDate = 371;
inline constexpr int32_t kNeText = 372;
inline constexpr int32_t kNeLogical = 373;
inline constexpr int32_t kLeNum = 374;
inline constexpr int32_t kLeDate = 375;
inline constexpr int32_t kLeText = 376;
inline constexpr int32_t kGeNum = 377;
inline constexpr int32_t kGeDate = 378;
inline constexpr int32_t kGeText = 379;
inline constexpr int32_t kOr = 380;
inline constexpr int32_t kAnd = 381;
inline constexpr int32_t kNot = 382;
inline constexpr int32_t kNegate = 383;

// Limits.
inline constexpr size_t kTextLimit = 256;           // characters of an expression
// Characters beyond this total are left out of the literal, though the lexer still counts pool
// bytes for them.
inline constexpr size_t kLiteralBufferLimit = 511;  // characters of all literals together
// Does not count the terminating NUL. The text functions build results in buffers of exactly this
// size and hand PushText a length; it adds the NUL in the pool.
inline constexpr size_t kMaxText = 255;             // characters of any text value
inline constexpr size_t kParseStackLimit = 150;
// The decimals assumed once an expression is more than a single numeric field.
inline constexpr uint8_t kDefaultDecimals = 2;
// A marker rather than a count: while the estimate still has this value, the first numeric field
// may put its own decimals there.
inline constexpr uint8_t kDecimalsUnset = 19;
// A written alias is cut to this length before the lookup, which then compares whole names:
// CUSTOMERLIST-> looks for the alias CUSTOMERLI.
inline constexpr size_t kAliasCompareLimit = 10;
inline constexpr int kLastAliasArea = 32;  // the last workarea an alias is looked up in

// Error codes of the expression language.
inline constexpr uint16_t kFirstExprCode = 350;
// The range 350 to 363 is also used by operator opcodes, so an error code and an opcode can be
// told apart by context alone.
inline constexpr uint16_t kLastExprCode = 363;
inline constexpr uint16_t kCompileError = 351;
inline constexpr uint16_t kPoolOverflow = 354;
inline constexpr uint16_t kDivideByZero = 358;
inline constexpr uint16_t kEmptyCondition = 359;
inline constexpr uint16_t kConditionNotLogical = 362;

}  // namespace sorvel::expr
