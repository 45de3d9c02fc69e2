// Fixtures of the controls' tests over a real table: a small movie table written byte for byte,
// read back as the file holds it, and the file dataset on it counting the records it fetches.
#pragma once

#include <string>

#include "components/usvfds.h"
#include "support/test_support.h"

namespace sorvel::test {

// Where each field of the movie file's records lies: the flag byte, then TITLE C 20, YEAR N 4,
// COLOR L 1 and PREMIERE D 8.
struct StoredField {
  size_t offset;
  size_t length;
};
inline constexpr StoredField kFlagByte{0, 1};
inline constexpr StoredField kStoredTitle{1, 20};
inline constexpr StoredField kStoredYear{21, 4};
inline constexpr StoredField kStoredColor{25, 1};
inline constexpr StoredField kStoredPremiere{26, 8};

// movie.dbf in `dir` with `count` records "Movie n", 1950 + n % 50, in colour on odd records,
// premiere on the first of January of that year unless `premieres` gives record n's YYYYMMDD; the
// records in `deleted` carry the deletion mark. Returns its path.
std::string WriteMovieFile(const TempDir& dir, int count, const std::vector<int>& deleted = {},
                           const std::vector<std::string>& premieres = {});

// What the file holds now: the records its size makes room for (what programs sharing the table
// go by; the header's count is brought up to date when the table is closed), the header's count,
// and a field of record n, trailing blanks removed (the flag byte as it is).
uint32_t StoredRecordCount(const std::string& table);
uint32_t HeaderRecordCount(const std::string& table);
std::string Stored(const std::string& table, int n, StoredField field);

// The file dataset, telling how many records it fetched into its buffers.
class CountingDbf : public TSvDbf {
 public:
  int fetches = 0;

 protected:
  TGetResult GetRecord(uint8_t* buffer, TGetMode mode, bool check) override {
    ++fetches;
    return TSvDbf::GetRecord(buffer, mode, check);
  }
};

// Bytes this process has read from files so far, by read calls of any kind.
long long BytesReadByProcess();

}  // namespace sorvel::test
