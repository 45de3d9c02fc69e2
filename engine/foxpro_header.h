// foxpro_header: the Visual FoxPro header kind (version bytes 0x30, 0x31 with autoincrement,
// 0x32 with varchar and varbinary). The prolog and the 32-byte descriptors are the standard ones,
// with these additions:
//   prolog byte 28     table flags: 0x01 a compound index (.cdx) beside the table, 0x02 a memo
//                      file (.fpt), 0x04 the table belongs to a database container (.dbc)
//   descriptor 12-15   the field's offset in the record
//   descriptor 18      field flags: 0x01 system field (hidden), 0x02 nullable, 0x04 binary (not
//                      translated between code pages), 0x08 autoincrement
//   descriptor 19-22   autoincrement: the next value, 32-bit little-endian
//   descriptor 23      autoincrement: the step
//   after 0x0D         263 bytes: the path of the database container, or zeros; the header length
//                      covers them
// The types and how their values are stored are in binary_fields.h. The hidden system field
// _NullFlags is taken out of the field list; the DbfFile keeps where it lies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/svdbflow.h"

namespace sorvel {

inline constexpr size_t kFoxProBacklinkSize = 263;
inline constexpr size_t kFoxProTableFlagsByte = 28;
inline constexpr uint8_t kFoxProHasCompoundIndex = 0x01;
inline constexpr uint8_t kFoxProHasMemo = 0x02;
inline constexpr uint8_t kFoxProInDatabase = 0x04;

inline constexpr size_t kFoxProFieldFlagsAt = 18;
inline constexpr size_t kFoxProAutoNextAt = 19;
inline constexpr size_t kFoxProAutoStepAt = 23;
inline constexpr uint8_t kFieldSystem = 0x01;
inline constexpr uint8_t kFieldNullable = 0x02;
inline constexpr uint8_t kFieldBinary = 0x04;
inline constexpr uint8_t kFieldAutoIncrement = 0x08;
inline constexpr char kNullFlagsType = '0';

bool IsVisualFoxProVersion(uint8_t version);

// The type, coding, flags and autoincrement of one descriptor, whose name, length and decimals
// are already in `field`; false for a type this kind does not have.
bool DecodeFoxProField(const uint8_t* descriptor, FieldDescriptor& field);
// Takes the system fields out of the field list, keeping where _NullFlags lies, and numbers the
// null and length bits of the fields that have one.
void TakeFoxProSystemFields(DbfFile& dbf);

// Whether a compound index beside the table belongs to it (byte 28); those are not read.
bool HasCompoundIndex(const DbfFile& dbf);
// The database container named in the backlink (relative to the table's folder as stored), or
// empty when the table belongs to none.
std::string DatabaseBacklink(DbfFile& dbf);
// The compound index file (.cdx, either case) beside the table, or empty when there is none.
std::string CompoundIndexBeside(const DbfFile& dbf);

}  // namespace sorvel
