// dbase7_header: decoding dBase 7 descriptors.
#include "engine/dbase7_header.h"

#include <algorithm>
#include <cstring>

#include "engine/binary_fields.h"

namespace sorvel {
namespace {

// B, G (and P, as every kind reads it) hold memo references as text, as in dBase IV.
constexpr StoredType kTypes[] = {
    {'C', 'C', FieldCoding::kText, 0},   {'N', 'N', FieldCoding::kText, 0},
    {'F', 'F', FieldCoding::kText, 0},   {'L', 'L', FieldCoding::kText, 1},
    {'D', 'D', FieldCoding::kText, 8},   {'M', 'M', FieldCoding::kText, 0},
    {'B', 'M', FieldCoding::kText, 0},   {'G', 'M', FieldCoding::kText, 0},
    {'P', 'M', FieldCoding::kText, 0},
    {'I', 'I', FieldCoding::kDbase7, 4}, {'+', '+', FieldCoding::kDbase7, 4},
    {'O', 'O', FieldCoding::kDbase7, 8}, {'@', '@', FieldCoding::kDbase7, 8},
};

}  // namespace

// Looks the stored type up in kTypes and replaces it with the type it is opened as, so 'B' leaves
// as 'M'. Both refusals come before `field` is assigned here.
bool DecodeDbase7Field(const uint8_t* descriptor, FieldDescriptor& field) {
  const StoredType* type = FindStoredType(kTypes, field.type);
  if (!type) return false;
  // Binary values have a fixed width, so '@' must be 8 bytes long; a text type's length passes
  // unchecked.
  if (type->coding != FieldCoding::kText && field.length != type->length) return false;
  field.type = type->opened;
  field.coding = type->coding;
  if (field.type == '+') {
    // Assembled by shifts, so host byte order and alignment do not matter: 05 01 00 00 gives 261.
    const uint8_t* next = descriptor + kDbase7AutoNextAt;
    field.autoincrement_next = static_cast<uint32_t>(next[0]) | (static_cast<uint32_t>(next[1]) << 8) |
                               (static_cast<uint32_t>(next[2]) << 16) |
                               (static_cast<uint32_t>(next[3]) << 24);
    // The step is always 1 here, not read from the descriptor.
    field.autoincrement_step = 1;
  }
  return true;
}

std::string LanguageDriverName(const uint8_t* extra) {
  const char* name = reinterpret_cast<const char*>(extra);
  // A name filling all 32 bytes has no NUL, so the length is bounded.
  return std::string(name, strnlen(name, kLanguageDriverSize));
}

}  // namespace sorvel
