// The movie file of the controls' tests.
#include "movie_file.h"

#include <fstream>

#include "support/table_bytes.h"

namespace sorvel::test {
namespace {

// Builds a small movie table as bytes in memory, marks the deleted records there and writes it
// out, then reads it back for the tests' checks. Each reader loads the whole file anew, so it sees
// what has reached the file and not what a dataset still holds in its buffers. Records are found
// from the header length and record length stored in the bytes themselves, with n counted from 1.
constexpr uint8_t kPlainTable = 0x03;
constexpr size_t kRecordCountAt = 4;
constexpr size_t kHeaderLengthAt = 8;
constexpr size_t kRecordLengthAt = 10;

std::string Padded(const std::string& text, size_t length) {
  std::string padded = text.substr(0, length);
  padded.resize(length, ' ');
  return padded;
}

}  // namespace

std::string WriteMovieFile(const TempDir& dir, int count, const std::vector<int>& deleted,
                           const std::vector<std::string>& premieres) {
  std::vector<std::string> records;
  records.reserve(static_cast<size_t>(count));
  for (int n = 1; n <= count; ++n) {
    const std::string year = std::to_string(1950 + n % 50);
    const size_t index = static_cast<size_t>(n - 1);
    const std::string premiere = index < premieres.size() ? premieres[index] : year + "0101";
    // The parts are joined without separators, so each must fill its field exactly: 20 + 4 + 1 + 8
    // characters. Record 1 becomes "Movie 1" padded to 20, then "1951", "T" and "19510101"; a
    // premiere passed in must have 8 characters too.
    records.push_back(Padded("Movie " + std::to_string(n), 20) + year + (n % 2 ? "T" : "F") +
                      premiere);
  }
  Bytes bytes = StandardTable(kPlainTable,
                              {{"TITLE", 'C', 20}, {"YEAR", 'N', 4}, {"COLOR", 'L', 1},
                               {"PREMIERE", 'D', 8}},
                              records);
  const size_t header = Get16(bytes, kHeaderLengthAt);
  const size_t length = Get16(bytes, kRecordLengthAt);
  for (int n : deleted) bytes[header + static_cast<size_t>(n - 1) * length] = '*';
  const std::string table = dir.file("movie.dbf");
  WriteFileBytes(table, bytes);
  return table;
}

uint32_t StoredRecordCount(const std::string& table) {
  const Bytes bytes = ReadFileBytes(table);
  // Whole-number division drops a tail shorter than a record: with 34-byte records, 103 bytes
  // after the header count as 3.
  return static_cast<uint32_t>((bytes.size() - Get16(bytes, kHeaderLengthAt)) /
                               Get16(bytes, kRecordLengthAt));
}

uint32_t HeaderRecordCount(const std::string& table) {
  return Get32(ReadFileBytes(table), kRecordCountAt);
}

std::string Stored(const std::string& table, int n, StoredField field) {
  const Bytes bytes = ReadFileBytes(table);
  const size_t at = Get16(bytes, kHeaderLengthAt) +
                    static_cast<size_t>(n - 1) * Get16(bytes, kRecordLengthAt) + field.offset;
  if (at + field.length > bytes.size()) return "<beyond the file>";
  std::string text(bytes.begin() + static_cast<long>(at),
                   bytes.begin() + static_cast<long>(at + field.length));
  // For a field of blanks only, the search gives npos, and npos + 1 wraps to 0, so the text
  // becomes empty. A one-byte field is kept, since a blank flag has a meaning of its own.
  if (field.length > 1) text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

long long BytesReadByProcess() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  // The file holds pairs of a name and a number. Where it can't be opened the loop doesn't run and
  // the result is -1.
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return -1;
}

}  // namespace sorvel::test
