// Table files built byte by byte from the layout, for tests that need malformed or foreign tables.
#pragma once

#include <string>
#include <vector>

#include "support/test_support.h"

namespace sorvel::test {

struct FieldSpec {
  std::string name;
  char type;
  uint8_t length;
  uint8_t decimals = 0;
};

// A standard-header table (32-byte descriptors); records are the stored text after the flag.
Bytes StandardTable(uint8_t version, const std::vector<FieldSpec>& fields,
                    const std::vector<std::string>& records, char flag = ' ');
// A long-header table (36 extra bytes, 48-byte descriptors).
Bytes LongTable(uint8_t version, const std::vector<FieldSpec>& fields,
                const std::vector<std::string>& records);
// A short-header table (version 0x02, 521-byte header).
Bytes ShortTable(const std::vector<FieldSpec>& fields, const std::vector<std::string>& records);

// The 32-byte prolog, dated 2024-05-17; and the records (the text after the flag, padded with
// blanks), then the end-of-file byte.
Bytes Prolog(uint8_t version, size_t records, size_t header_length, uint16_t record_length);
void AppendRecords(Bytes& bytes, uint16_t record_length, const std::vector<std::string>& records,
                   char flag);

void Put16(Bytes& bytes, size_t at, uint16_t value);
void Put32(Bytes& bytes, size_t at, uint32_t value);
uint16_t Get16(const Bytes& bytes, size_t at);
uint32_t Get32(const Bytes& bytes, size_t at);

}  // namespace sorvel::test
