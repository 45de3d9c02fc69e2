// keywords: the keyword table, searched in order.
#include "expr/keywords.h"

#include <cstring>

#include "expr/expr_codes.h"

namespace sorvel::expr {
namespace {

// The 255 characters of kMaxText and the terminating NUL.
constexpr uint16_t kWholeText = 256;  // the functions whose text may reach the limit

// The sentinel must stay last, as LookupKeyword finds it by position. The pool bytes include the
// NUL: CHR needs 2, DTOS 8 + 1. Zero marks results that are no texts or that fit into the space of
// their own arguments, as with STUFF.
constexpr Keyword kKeywords[] = {
    {"ABS", 3, kAbs, 0},
    {"ASC", 3, kAsc, 0},
    {"AT", 2, kAt, 0},
    {"CDOW", 4, kCdow, 15},
    {"CHR", 3, kChr, 2},
    {"CMONTH", 4, kCmonth, 15},
    {"CTOD", 4, kCtod, 0},
    {"DATE", 4, kDate, 0},
    {"DAY", 3, kDay, 0},
    {"DELETED", 4, kDeleted, 0},
    {"DOW", 3, kDow, 0},
    {"DTOC", 4, kDtoc, 11},
    {"DTOS", 4, kDtos, 9},
    {"IIF", 3, kIif, kWholeText},
    {"INT", 3, kInt, 0},
    {"LEFT", 4, kLeft, 0},
    {"LEN", 3, kLen, 0},
    {"LOWER", 4, kLower, 0},
    {"LTRIM", 4, kLtrim, 0},
    {"MAX", 3, kMax, 0},
    {"MIN", 3, kMin, 0},
    {"MOD", 3, kMod, 0},
    {"MONTH", 4, kMonth, 0},
    {"RECNO", 4, kRecno, 0},
    {"REPLICATE", 4, kReplicate, kWholeText},
    {"RIGHT", 4, kRight, 0},
    {"ROUND", 4, kRound, 0},
    {"RTRIM", 4, kRtrim, 0},
    {"SOUNDEX", 4, kSoundex, 15},
    {"SPACE", 4, kSpace, kWholeText},
    {"STR", 3, kStr, kWholeText},
    {"STUFF", 4, kStuff, 0},
    {"SUBSTR", 4, kSubstr, 0},
    {"TRIM", 4, kTrim, 0},
    {"UPPER", 4, kUpper, 0},
    {"VAL", 3, kVal, 0},
    {"YEAR", 4, kYear, 0},
    {".F.", 3, kFalseToken, 0},
    {".T.", 3, kTrueToken, 0},
    {".NOT.", 5, kNotToken, 0},
    {".OR.", 4, kOrToken, 0},
    {".AND.", 5, kAndToken, 0},
    {"$EOT$", 5, kUnknownToken, 0},
};

// Accepts a leading part between the shortest and the full length: SUBS and SUBST match SUBSTR,
// but SUB and SUBSTRING do not. The length test must precede the comparison, which would otherwise
// read past the end of the name.
bool Accepts(const Keyword& keyword, std::string_view identifier) {
  const size_t full = std::strlen(keyword.name);
  return identifier.size() >= keyword.shortest && identifier.size() <= full &&
         std::string_view(keyword.name, identifier.size()) == identifier;
}

}  // namespace

// The loop stops before the sentinel, so its own name is not matched as a keyword. The reference
// is to a constant table, so a token may keep the address.
const Keyword& LookupKeyword(std::string_view identifier) {
  const Keyword& sentinel = kKeywords[std::size(kKeywords) - 1];
  for (const Keyword& keyword : kKeywords) {
    if (&keyword == &sentinel) break;
    if (Accepts(keyword, identifier)) return keyword;
  }
  return sentinel;
}

// Compares tokens over the whole table, so operator words such as .AND. are found too.
const char* FunctionName(int32_t token) {
  for (const Keyword& keyword : kKeywords) {
    if (keyword.token == token) return keyword.name;
  }
  return "?";
}

}  // namespace sorvel::expr
