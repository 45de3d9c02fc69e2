// Opens arbitrary bytes as the index of a small table and keeps it up to date through appends and
// rewrites, shared or exclusive, seeking and stepping in between, then walks the controlling order
// both ways and checks every tag. A damaged index may refuse changes; it must never crash, hang,
// or lose a record of the table, and an index the check accepts still passes it afterwards.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/dbf4.h"
#include "engine/lifecycle.h"
#include "engine/svcommon.h"
#include "engine/svdbflow.h"
#include "index/svndx.h"
#include "index/tag_check.h"

namespace {

using namespace sorvel;

constexpr uint32_t kRecords = 40;
constexpr int kChanges = 24;

std::string FileName(const char* extension) {
  const char* tmp = getenv("TMPDIR");
  return std::string(tmp ? tmp : "/tmp") + "/sorvel-fuzz-maintain-" + std::to_string(getpid()) +
         extension;
}

const std::string kTable = FileName(".dbf");
const std::string kIndex = FileName(".mdx");
std::vector<char> table_bytes;  // the table as made at start-up, written afresh for every input

void SetRecord(const uint8_t* text, size_t length, int32_t year) {
  uint8_t* title = FieldAddress(1);
  std::memset(title + 1, ' ', title[0]);
  std::memcpy(title + 1, text, std::min<size_t>(length, title[0]));
  std::memcpy(FieldAddress(2), &year, sizeof year);
}

void WriteFile(const std::string& name, const void* data, size_t size) {
  FILE* out = std::fopen(name.c_str(), "wb");
  if (!out) std::abort();
  std::fwrite(data, 1, size, out);
  std::fclose(out);
}

// Raised reports (opening a damaged index raises one) end the changes; the table stays open.
bool AllSound(const std::vector<TagCheck>& checks) {
  return std::all_of(checks.begin(), checks.end(), [](const TagCheck& check) { return check.fault.empty(); });
}

void Exercise(const uint8_t* data, size_t size, uint8_t options) {
  if (!SetIndexTo(kIndex)) return;
  Set_Order_To((options >> 1) % (TagCount() + 1));
  // Writes either refuse a damaged index or keep a sound one sound.
  const bool sound_before = AllSound(CheckIndexTags());
  error_state.ErrorCode = 0;
  uint32_t tried = 0, appended = 0;
  for (int change = 0; change < kChanges && size > 0; ++change) {
    error_state.ErrorCode = 0;
    const size_t at = (size_t(change) * 131) % size;
    const uint8_t pick = data[at];
    const size_t length = std::min<size_t>(size - at, pick % 24);
    if (pick & 1) {
      if (!ALock()) std::abort();
      ClearRecord();
      SetRecord(data + at, length, 1850 + pick);
      ++tried;
      APPEND();
      if (error_state.ErrorCode == 0) ++appended;
      Unlock();
    } else {
      GO(int32_t(1 + pick % RecCount()));
      if (error_state.ErrorCode != 0 || !RLock()) continue;
      SetRecord(data + at, length, 1850 + (pick >> 1));
      REPLACE();
      Unlock();
    }
    if (pick & 2) {
      error_state.ErrorCode = 0;
      Find(std::string(reinterpret_cast<const char*>(data + at), length));
      SKIP(pick & 4 ? 1 : -1);
    }
  }
  error_state.ErrorCode = 0;
  int steps = 0;
  for (GoTop(); !dEOF() && error_state.ErrorCode == 0 && steps < 500; SKIP(1), ++steps) {
    if (RecNo() < 1 || RecNo() > RecCount()) std::abort();
  }
  error_state.ErrorCode = 0;
  for (GoBottom(); !dBOF() && error_state.ErrorCode == 0 && steps < 1000; SKIP(-1), ++steps) {
    if (RecNo() < 1 || RecNo() > RecCount()) std::abort();
  }
  error_state.ErrorCode = 0;
  if (sound_before && !AllSound(CheckIndexTags())) std::abort();
  // Whatever the index did, every append that reported no failure reached the table.
  if (RecCount() < kRecords + appended || RecCount() > kRecords + tried) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  EnsureStarted();
  error_state.CheckErrors = false;
  std::vector<FieldDescriptor> fields = {{"TITLE", 'C', 20, 0, 0}, {"YEAR", 'N', 4, 0, 0}};
  DbfFile dbf;
  CreateDbf(dbf, kTable, fields);
  Select(1);
  USE(kTable + " EXCLUSIVE");
  for (uint32_t n = 1; n <= kRecords; ++n) {
    const std::string title = "FILM " + std::to_string(n * 7919 % 101);
    ClearRecord();
    SetRecord(reinterpret_cast<const uint8_t*>(title.data()), title.size(), int32_t(1900 + n * 3));
    APPEND();
  }
  CloseArea();
  std::ifstream in(kTable, std::ios::binary);
  table_bytes.assign(std::istreambuf_iterator<char>(in), {});
  if (error_state.ErrorCode != 0 || table_bytes.empty()) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  error_state = ErrorState{};
  error_state.CheckErrors = false;
  WriteFile(kTable, table_bytes.data(), table_bytes.size());
  WriteFile(kIndex, data, size);
  const uint8_t options = size > 0 ? data[size - 1] : 0;
  Select(1);
  USE(kTable + ((options & 1) ? " EXCLUSIVE" : ""));
  if (error_state.ErrorCode != 0) std::abort();
  try {
    Exercise(data, size, options);
  } catch (const ESorvelError&) {
  }
  error_state.ErrorCode = 0;
  CloseArea();
  return 0;
}
