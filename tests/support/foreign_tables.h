// Visual FoxPro and dBase 7 tables built byte by byte from their layouts, and the bytes of the
// binary field types, for tests of the header kinds other dBase software writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace sorvel::test {

struct ForeignField {
  std::string name;
  char type;
  uint8_t length;
  uint8_t decimals = 0;
  uint8_t flags = 0;  // Visual FoxPro field flags
  uint32_t auto_next = 0;
  uint8_t auto_step = 0;
};

// A Visual FoxPro table: standard descriptors with flags, then the 263-byte backlink. Records are
// the bytes after the deletion flag.
Bytes FoxProTable(uint8_t version, const std::vector<ForeignField>& fields,
                  const std::vector<std::string>& records, uint8_t table_flags = 0);
// A dBase 7 table: language driver name, 48-byte descriptors, and `properties` after the
// terminator, which the header length covers.
Bytes Dbase7Table(uint8_t version, const std::vector<ForeignField>& fields,
                  const std::vector<std::string>& records, const Bytes& properties = {});

// Field bytes of the binary types.
std::string FoxInt(int32_t value);             // I, 4-byte memo references
std::string FoxDouble(double value);           // B
std::string FoxCurrency(int64_t ten_thousandths);  // Y
std::string FoxDateTime(int32_t day, int32_t milliseconds);  // T
std::string Dbase7Int(int32_t value);          // I +
std::string Dbase7Double(double value);        // O
std::string Dbase7Stamp(int32_t day, int32_t milliseconds);  // @

}  // namespace sorvel::test
