// movie_table: the benchmarks' movie table, written straight to the file in one go so that
// making a million records takes no longer than the work being measured.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/svdbflow.h"

namespace sorvel::bench {

// A movie table of `records` records; `memo_modulo` above 0 gives record n the memo block number
// n % memo_modulo, else 0.
inline void WriteMovieTable(const std::string& name, uint32_t records, uint32_t memo_modulo) {
  std::vector<FieldDescriptor> fields = {
      {"title", 'C', 20, 0, 0},  {"year", 'N', 4, 0, 0},   {"color", 'L', 1, 0, 0},
      {"runtime", 'N', 3, 0, 0}, {"stars", 'C', 50, 0, 0}, {"director", 'C', 20, 0, 0},
      {"plot", 'M', 10, 0, 0},   {"premiere", 'D', 8, 0, 0}};
  DbfFile dbf;
  CreateDbf(dbf, name, fields);
  std::fstream file(name, std::ios::in | std::ios::out | std::ios::binary);
  char header[32];
  file.read(header, sizeof header);
  const uint16_t header_length = static_cast<uint8_t>(header[8]) | (static_cast<uint8_t>(header[9]) << 8);
  const uint16_t record_length = static_cast<uint8_t>(header[10]) | (static_cast<uint8_t>(header[11]) << 8);
  std::string bytes;
  bytes.reserve(static_cast<size_t>(records) * record_length + 1);
  for (uint32_t n = 0; n < records; ++n) {
    char record[256];
    std::snprintf(record, sizeof record, " %-20.20s%4u%c%3u%-50.50s%-20.20s%10u%04u%02u%02u",
                  n % 3 ? "AMADEUS" : "CASABLANCA", 1900 + n % 120, n % 2 ? 'T' : 'F',
                  60 + n % 140, "F. Murray Abraham, Tom Hulce", "Milos Forman",
                  memo_modulo ? n % memo_modulo : 0u, 1900 + n % 120, 1 + n % 12, 1 + n % 28);
    bytes.append(record, record_length);
  }
  bytes.push_back(0x1A);
  file.seekp(header_length);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<char>(records >> (8 * i));
  file.seekp(0);
  file.write(header, sizeof header);
}

// Reads every record of an open table on the file layer alone, touching one byte of each so the
// reads are not optimised away; the sum of those bytes.
inline int64_t ReadEveryRecord(DbfFile& dbf) {
  int64_t sum = 0;
  for (uint32_t n = 1; n <= dbf.record_count; ++n) {
    GetDbfRecord(dbf, n);
    sum += dbf.record[1];
  }
  return sum;
}

}  // namespace sorvel::bench
