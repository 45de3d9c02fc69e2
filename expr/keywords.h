// keywords: the names the expression language knows besides field names, with the shortest
// abbreviation each accepts and the working pool bytes its value may need.
#pragma once

#include <cstdint>
#include <string_view>

namespace sorvel::expr {

struct Keyword {
  const char* name;
  uint8_t shortest;  // letters an abbreviation needs; the full length when none is accepted
  int32_t token;
  uint16_t pool_bytes;
};

// The entry for an upper-case identifier, or the sentinel whose token is kUnknownToken.
const Keyword& LookupKeyword(std::string_view identifier);
// The name of a function token, for messages.
const char* FunctionName(int32_t token);

}  // namespace sorvel::expr
