/*
 * Builds complete table files in memory in three layouts: standard header, long header and short
 * header. Each builder derives the record length from the field list, lays down the header and one
 * descriptor per field with a closing 0x0D, then appends the records and an end byte. Numbers
 * wider than a byte go through the little-endian helpers, which tests can also use to read or
 * patch a finished table. Field types, names and record texts are taken as given, so a test can
 * store contents that contradict the descriptors.
 */
#include "support/table_bytes.h"

#include <algorithm>

namespace sorvel::test {

// Low byte first. Both bytes must already exist, because writing here does not grow the vector.
void Put16(Bytes& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

void Put32(Bytes& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint16_t Get16(const Bytes& bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

uint32_t Get32(const Bytes& bytes, size_t at) {
  uint32_t v = 0;
  // Starts at the highest byte, so 78 56 34 12 on disk gives 0x12345678.
  for (int i = 3; i >= 0; --i) v = (v << 8) | bytes[at + i];
  return v;
}

namespace {

// A C field's decimals byte is the high byte of its length, as FoxPro and Clipper write it.
uint16_t RecordLength(const std::vector<FieldSpec>& fields) {
  // Starts at 1 for the flag byte before the fields. A single C field with length 44 and decimals
  // 1 adds 44 + 256, giving 301.
  uint16_t length = 1;
  for (const FieldSpec& f : fields) {
    length = static_cast<uint16_t>(length + f.length + (f.type == 'C' ? 256 * f.decimals : 0));
  }
  return length;
}

void AppendRecords(Bytes& bytes, uint16_t record_length, const std::vector<std::string>& records,
                   char flag) {
  for (const std::string& text : records) {
    std::string record = std::string(1, flag) + text;
    // Pads a short text and cuts a long one, so record n (from 0) starts exactly n record lengths
    // after the header.
    record.resize(record_length, ' ');
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  bytes.push_back(0x1A);
}

Bytes Prolog(uint8_t version, size_t records, size_t header_length, uint16_t record_length) {
  Bytes bytes(32, 0);
  bytes[0] = version;
  bytes[1] = 124;
  bytes[2] = 5;
  bytes[3] = 17;
  Put32(bytes, 4, static_cast<uint32_t>(records));
  Put16(bytes, 8, static_cast<uint16_t>(header_length));
  Put16(bytes, 10, record_length);
  return bytes;
}

}  // namespace

Bytes StandardTable(uint8_t version, const std::vector<FieldSpec>& fields,
                    const std::vector<std::string>& records, char flag) {
  const uint16_t record_length = RecordLength(fields);
  Bytes bytes = Prolog(version, records.size(), 32 + 32 * fields.size() + 1, record_length);
  for (const FieldSpec& f : fields) {
    Bytes d(32, 0);
    // Copies at most 11 bytes, as the type byte follows at offset 11; shorter names stay
    // zero-filled.
    std::copy(f.name.begin(), f.name.begin() + std::min<size_t>(f.name.size(), 11), d.begin());
    d[11] = static_cast<uint8_t>(f.type);
    d[16] = f.length;
    d[17] = f.decimals;
    bytes.insert(bytes.end(), d.begin(), d.end());
  }
  bytes.push_back(0x0D);
  AppendRecords(bytes, record_length, records, flag);
  return bytes;
}

Bytes LongTable(uint8_t version, const std::vector<FieldSpec>& fields,
                const std::vector<std::string>& records) {
  const uint16_t record_length = RecordLength(fields);
  Bytes bytes = Prolog(version, records.size(), 32 + 36 + 48 * fields.size() + 1, record_length);
  Bytes language(36, 0);
  std::string driver = "DB437US0";
  std::copy(driver.begin(), driver.end(), language.begin());
  bytes.insert(bytes.end(), language.begin(), language.end());
  for (const FieldSpec& f : fields) {
    Bytes d(48, 0);
    std::copy(f.name.begin(), f.name.end(), d.begin());
    d[32] = static_cast<uint8_t>(f.type);
    d[33] = f.length;
    d[34] = f.decimals;
    bytes.insert(bytes.end(), d.begin(), d.end());
  }
  bytes.push_back(0x0D);
  AppendRecords(bytes, record_length, records, ' ');
  return bytes;
}

Bytes ShortTable(const std::vector<FieldSpec>& fields, const std::vector<std::string>& records) {
  const uint16_t record_length = RecordLength(fields);
  // The header has a fixed size: 8 bytes, 32 slots of 16, and the terminator make 521. Records
  // therefore start at 521 even when two fields put the terminator at 40.
  Bytes bytes(521, 0);
  bytes[0] = 0x02;
  Put16(bytes, 1, static_cast<uint16_t>(records.size()));
  bytes[3] = 5;
  bytes[4] = 17;
  bytes[5] = 84;
  Put16(bytes, 6, record_length);
  size_t at = 8;
  for (const FieldSpec& f : fields) {
    std::copy(f.name.begin(), f.name.end(), bytes.begin() + at);
    bytes[at + 11] = static_cast<uint8_t>(f.type);
    bytes[at + 12] = f.length;
    bytes[at + 15] = f.decimals;
    at += 16;
  }
  bytes[at] = 0x0D;  // at 520 when all 32 slots are used
  AppendRecords(bytes, record_length, records, ' ');
  return bytes;
}

}  // namespace sorvel::test
