// memo_create: the header of a new memo file.
#include <algorithm>
#include <array>

#include "engine/file_io.h"
#include "engine/file_names.h"
#include "engine/svcommon.h"
#include "memo/Memo.h"

namespace sorvel {

// Creates the memo file beside the table's file name, with the extension of its kind, and writes a
// header built in memory with a single write. Bytes not set explicitly stay zero, and the next
// free block starts at 1 because block 0 is the header. Errors are reported through SetError, as
// nothing is returned.
void CreateMemofile(const std::string& file_name, uint8_t memo_kind, uint16_t block_size,
                    const std::string& operation) {
  const std::string memo_name =
      ChangeExtension(file_name, ExtensionInCaseOf(file_name, MemoExtension(memo_kind)));
  File file;
  if (uint16_t failure = file.Create(memo_name, kAccessReadWrite)) {
    SetError(failure, "Cannot create memo file " + memo_name + " [" + operation + "]");
    return;
  }
  std::array<uint8_t, kMemoHeaderSize> header{};
  header[kMemoNextBlockAt] = 1;
  // The cut keeps a long name from running over the header fields that follow.
  const std::string base = BaseNameOf(memo_name).substr(0, kMemoNameLimit);
  std::copy(base.begin(), base.end(), header.begin() + kMemoNameAt);
  header[kMemoMarkAt] = static_cast<uint8_t>(kMemoMark);
  header[kMemoMarkAt + 1] = static_cast<uint8_t>(kMemoMark >> 8);
  header[kMemoBlockSizeAt] = static_cast<uint8_t>(block_size);
  header[kMemoBlockSizeAt + 1] = static_cast<uint8_t>(block_size >> 8);
  uint16_t failure = file.WriteAt(0, header.data(), header.size());
  uint16_t close_failure = file.Close();
  // The file is closed even after a failed write, and the write's failure is the one reported.
  if (failure == 0) failure = close_failure;
  if (failure) SetError(failure, memo_name + " [" + operation + "]");
}

}  // namespace sorvel
