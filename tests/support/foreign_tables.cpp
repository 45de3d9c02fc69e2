/*
 * Builds whole Visual FoxPro and dBase 7 tables in memory, along with the bytes of their binary
 * field values. Both table builders follow one path: prolog, field descriptors, terminator,
 * trailing header area, records. The header length given to Prolog must equal what is appended
 * before the records, or readers would look for them in the wrong place.
 */
#include "support/foreign_tables.h"

#include <algorithm>
#include <bit>

#include "support/table_bytes.h"

namespace sorvel::test {
namespace {

// Writes the low size bytes of value: 0x01020304 in four bytes is 04 03 02 01, or 01 02 03 04 when
// big_endian. The size may be at most 8, since a larger shift is undefined.
std::string Bytes64(uint64_t value, bool big_endian, size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    bytes[big_endian ? size - 1 - i : i] = static_cast<char>(value >> (8 * i));
  }
  return bytes;
}

// Starts at 1 for the deletion flag, so fields of 20 and 4 bytes give 25.
uint16_t RecordLength(const std::vector<ForeignField>& fields) {
  uint16_t length = 1;
  for (const ForeignField& f : fields) length = static_cast<uint16_t>(length + f.length);
  return length;
}

}  // namespace

Bytes FoxProTable(uint8_t version, const std::vector<ForeignField>& fields,
                  const std::vector<std::string>& records, uint8_t table_flags) {
  const uint16_t record_length = RecordLength(fields);
  // Two fields give a header of 32 + 64 + 1 + 263 = 360 bytes.
  Bytes bytes = Prolog(version, records.size(), 32 + 32 * fields.size() + 1 + 263, record_length);
  bytes[28] = table_flags;
  bytes[29] = 0x03;
  // Field offsets count from the start of the record, where the deletion flag takes byte 0.
  uint32_t offset = 1;
  for (const ForeignField& f : fields) {
    Bytes d(32, 0);
    std::copy(f.name.begin(), f.name.begin() + std::min<size_t>(f.name.size(), 11), d.begin());
    d[11] = static_cast<uint8_t>(f.type);
    Put32(d, 12, offset);
    d[16] = f.length;
    d[17] = f.decimals;
    d[18] = f.flags;
    Put32(d, 19, f.auto_next);
    d[23] = f.auto_step;
    offset += f.length;
    bytes.insert(bytes.end(), d.begin(), d.end());
  }
  bytes.push_back(0x0D);
  bytes.insert(bytes.end(), 263, 0);
  AppendRecords(bytes, record_length, records, ' ');
  return bytes;
}

Bytes Dbase7Table(uint8_t version, const std::vector<ForeignField>& fields,
                  const std::vector<std::string>& records, const Bytes& properties) {
  const uint16_t record_length = RecordLength(fields);
  Bytes bytes = Prolog(version, records.size(), 32 + 36 + 48 * fields.size() + 1 + properties.size(),
                       record_length);
  Bytes language(36, 0);
  const std::string driver = "DBWINUS0";
  std::copy(driver.begin(), driver.end(), language.begin());
  bytes.insert(bytes.end(), language.begin(), language.end());
  for (const ForeignField& f : fields) {
    Bytes d(48, 0);
    std::copy(f.name.begin(), f.name.begin() + std::min<size_t>(f.name.size(), 32), d.begin());
    d[32] = static_cast<uint8_t>(f.type);
    d[33] = f.length;
    d[34] = f.decimals;
    Put32(d, 40, f.auto_next);
    bytes.insert(bytes.end(), d.begin(), d.end());
  }
  bytes.push_back(0x0D);
  bytes.insert(bytes.end(), properties.begin(), properties.end());
  AppendRecords(bytes, record_length, records, ' ');
  return bytes;
}

std::string FoxInt(int32_t value) { return Bytes64(static_cast<uint32_t>(value), false, 4); }
std::string FoxDouble(double value) { return Bytes64(std::bit_cast<uint64_t>(value), false, 8); }
// An amount of 12.5 is passed as 125000.
std::string FoxCurrency(int64_t ten_thousandths) {
  return Bytes64(static_cast<uint64_t>(ten_thousandths), false, 8);
}
std::string FoxDateTime(int32_t day, int32_t milliseconds) {
  return Bytes64(static_cast<uint32_t>(day), false, 4) +
         Bytes64(static_cast<uint32_t>(milliseconds), false, 4);
}
std::string Dbase7Int(int32_t value) {
  // Flipping the sign bit makes big-endian bytes sort as the numbers do: -1 becomes 7F FF FF FF
  // and 0 becomes 80 00 00 00.
  return Bytes64(static_cast<uint32_t>(value) ^ 0x80000000u, true, 4);
}
std::string Dbase7Double(double value) {
  uint64_t raw = std::bit_cast<uint64_t>(value);
  // Negative values have all bits inverted and others get the top bit set, so byte order is
  // numeric order: -1.0 starts with 40 0F, 1.0 with BF F0.
  raw = (raw >> 63) ? ~raw : raw | (uint64_t{1} << 63);
  return Bytes64(raw, true, 8);
}
std::string Dbase7Stamp(int32_t day, int32_t milliseconds) {
  return Bytes64(static_cast<uint32_t>(day), true, 4) +
         Bytes64(static_cast<uint32_t>(milliseconds), true, 4);
}

}  // namespace sorvel::test
