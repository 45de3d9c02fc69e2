// dbase7_header: the dBase 7 header kind (the long header, version bytes 0x04 and 0x8C).
//   0    32 bytes   the standard prolog
//   32   32 bytes   the language driver name, NUL-padded
//   64   4 bytes    reserved
//   68   48 each    field descriptors: name 0-31 (NUL-padded, up to 32 characters), type 32,
//                   length 33, decimals 34, production-index flag 37, the next autoincrement
//                   value 40-43 (little-endian)
//   then 0x0D, then the field properties (validity checks, defaults, custom properties), which
//   the header length covers; they are skipped.
// Types: C N F L D, M B G (memo references, as text), and the binary I + O @ (binary_fields.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/svdbflow.h"

namespace sorvel {

inline constexpr size_t kLanguageDriverAt = 32;
inline constexpr size_t kLanguageDriverSize = 32;
inline constexpr size_t kDbase7NameLimit = 32;
inline constexpr size_t kDbase7AutoNextAt = 40;

// The type and coding of one descriptor, whose name, length and decimals are already in `field`;
// false for a type this kind does not have.
bool DecodeDbase7Field(const uint8_t* descriptor, FieldDescriptor& field);
// The language driver name from the 36 bytes that follow the prolog.
std::string LanguageDriverName(const uint8_t* extra);

}  // namespace sorvel
