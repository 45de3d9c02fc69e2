// expr_codes: type letters and the types of field tokens.
#include "expr/expr_codes.h"

namespace sorvel::expr {

char TypeLetter(int32_t type) {
  switch (type) {
    case kCharType:
      return 'C';
    case kNumType:
      return 'N';
    case kLogicalType:
      return 'L';
    case kDateType:
      return 'D';
    case kMemoType:
      return 'M';
    default:
      return '?';
  }
}

int32_t FieldTokenType(int32_t token) {
  constexpr int32_t kTypes[] = {kCharType, kNumType, kLogicalType, kDateType, kMemoType};
  return kTypes[(token - kCharField) % kAliasOffset];
}

}  // namespace sorvel::expr
