// foxpro_header: decoding Visual FoxPro descriptors and the hidden _NullFlags field.
#include "engine/foxpro_header.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/binary_fields.h"
#include "engine/file_names.h"

namespace sorvel {
namespace {

// Memo, general, picture and blob fields of four bytes hold a binary block number; in FoxPro 2
// style tables of ten bytes, its text.
constexpr StoredType kTypes[] = {
    {'C', 'C', FieldCoding::kText, 0},   {'N', 'N', FieldCoding::kText, 0},
    {'F', 'F', FieldCoding::kText, 0},   {'D', 'D', FieldCoding::kText, 8},
    {'L', 'L', FieldCoding::kText, 1},   {'I', 'I', FieldCoding::kFoxPro, 4},
    {'B', 'B', FieldCoding::kFoxPro, 8}, {'Y', 'Y', FieldCoding::kFoxPro, 8},
    {'T', 'T', FieldCoding::kFoxPro, 8}, {'V', 'V', FieldCoding::kText, 0},
    {'Q', 'Q', FieldCoding::kText, 0},   {'M', 'M', FieldCoding::kFoxPro, 4},
    {'G', 'M', FieldCoding::kFoxPro, 4}, {'P', 'M', FieldCoding::kFoxPro, 4},
    {'W', 'M', FieldCoding::kFoxPro, 4}, {kNullFlagsType, kNullFlagsType, FieldCoding::kText, 0},
};

// The bytes are joined one by one, so neither the alignment of p nor the host's byte order
// matters: 05 01 00 00 gives 261. Each cast comes before its shift, as a high byte shifted by 24
// may not fit an int.
uint32_t Little32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

bool IsVisualFoxProVersion(uint8_t version) {
  return version == 0x30 || version == 0x31 || version == 0x32;
}

bool DecodeFoxProField(const uint8_t* descriptor, FieldDescriptor& field) {
  const StoredType* type = FindStoredType(kTypes, field.type);
  if (!type) return false;
  // G, P and W fields become plain M here, which the memo tests below rely on.
  field.type = type->opened;
  field.coding = type->coding;
  // A memo reference of another width is the text form of older FoxPro tables.
  if (field.type == 'M' && field.length != kBinaryIntegerSize) field.coding = FieldCoding::kText;
  if (type->coding != FieldCoding::kText && field.length != type->length && field.type != 'M') {
    return false;
  }
  field.flags = descriptor[kFoxProFieldFlagsAt];
  if (field.flags & kFieldAutoIncrement) {
    field.autoincrement_next = Little32(descriptor + kFoxProAutoNextAt);
    field.autoincrement_step = descriptor[kFoxProAutoStepAt];
  }
  return true;
}

// Run this once per field list: a second run finds no _NullFlags left in it and resets its place
// to zero.
void TakeFoxProSystemFields(DbfFile& dbf) {
  dbf.null_flags_offset = 0;
  dbf.null_flags_length = 0;
  std::vector<FieldDescriptor> visible;
  for (FieldDescriptor& field : dbf.fields) {
    if (field.type == kNullFlagsType || (field.flags & kFieldSystem)) {
      // A length of zero means none was found yet, so the first one counts and later ones are just
      // dropped.
      if (field.type == kNullFlagsType && dbf.null_flags_length == 0) {
        dbf.null_flags_offset = field.offset;
        dbf.null_flags_length = field.length;
      }
      continue;
    }
    visible.push_back(std::move(field));
  }
  // Bits are numbered in field order, the null bit before the length bit: a nullable C, a nullable
  // V and a plain Q get null bits 0, 1, -1 and length bits -1, 2, 3.
  int bit = 0;
  for (FieldDescriptor& field : visible) {
    field.null_bit = (field.flags & kFieldNullable) ? static_cast<int16_t>(bit++) : int16_t{-1};
    field.length_bit = (field.type == 'V' || field.type == 'Q') ? static_cast<int16_t>(bit++)
                                                                : int16_t{-1};
  }
  dbf.fields = std::move(visible);
}

bool HasCompoundIndex(const DbfFile& dbf) {
  return dbf.kind() == HeaderKind::kVisualFoxPro &&
         (dbf.header[kFoxProTableFlagsByte] & kFoxProHasCompoundIndex) != 0;
}

std::string DatabaseBacklink(DbfFile& dbf) {
  // In a shorter header the read offset below would fall inside the prolog or before the file's
  // start.
  if (dbf.kind() != HeaderKind::kVisualFoxPro || dbf.header_length < kPrologSize + kFoxProBacklinkSize) {
    return "";
  }
  char backlink[kFoxProBacklinkSize] = {};
  size_t received = 0;
  if (dbf.file.ReadAt(dbf.header_length - kFoxProBacklinkSize, backlink, sizeof backlink, &received) != 0) {
    return "";
  }
  // A path that fills the whole area has no closing zero, so the bytes received bound its length;
  // an area of zeros gives an empty string.
  return std::string(backlink, strnlen(backlink, received));
}

std::string CompoundIndexBeside(const DbfFile& dbf) {
  if (dbf.file_name.empty()) return "";
  // Capitals win when both exist. The error argument keeps exists from throwing, and a failed test
  // counts as no file.
  for (const char* extension : {"CDX", "cdx"}) {
    const std::string name = ChangeExtension(dbf.file_name, extension);
    std::error_code error;
    if (std::filesystem::exists(name, error)) return name;
  }
  return "";
}

}  // namespace sorvel
