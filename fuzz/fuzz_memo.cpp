// Arbitrary bytes as a memo file, read at an arbitrary block number by every reader the memo layer
// has; then a memo is appended and must read back exactly.
// Input: kind selector, 4 bytes of block number, 1 byte of switches, then the memo file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/svcommon.h"
#include "memo/Memo.h"

namespace {

using namespace sorvel;

// Writes the tail of the input as a memo file, describes a table of the chosen kind beside it and
// sends one block number through the text, line and blob readers. A memo is then appended and read
// back. The memo layer gets the table through Source, which must be installed before the memo file
// is opened. The process id in the name keeps parallel runs off each other's files.
const std::string& BaseName() {
  static const std::string name = [] {
    const char* tmp = getenv("TMPDIR");
    return std::string(tmp ? tmp : "/tmp") + "/sorvel-fuzz-memo-" + std::to_string(getpid());
  }();
  return name;
}

DbfFile table;
std::unique_ptr<WorkareaExtension> memo_slot;
// Hands out the addresses of the file-level table and slot, so both must outlive the memo layer's
// use of them.
MemoTable Source() { return MemoTable{1, &table, false, -1, &memo_slot}; }

// XOR with the same value undoes itself, so one function serves both directions: 0x41 becomes 0x72
// and then 0x41 again.
void Flip(uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) bytes[i] ^= 0x33;
}

constexpr uint8_t kKinds[] = {kMemoKindDbase3, kMemoKindDbase4, kMemoKindDbase4Long, kMemoKindFoxPro};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  error_state = ErrorState{};
  error_state.CheckErrors = false;
  SetMemoTableSource(Source);
  const uint8_t kind = kKinds[data[0] % 4];
  int32_t block;
  // The block number is taken as it comes, so it may be negative or lie past the end of the file.
  std::memcpy(&block, data + 1, 4);
  const uint8_t switches = data[5];
  const std::string memo_name = BaseName() + (kind == kMemoKindFoxPro ? ".fpt" : ".dbt");
  FILE* out = std::fopen(memo_name.c_str(), "wb");
  if (!out) return 0;
  std::fwrite(data + 6, 1, size - 6, out);
  std::fclose(out);

  table = DbfFile{};
  table.header[0] = kind;
  table.file_name = BaseName() + ".dbf";
  if (switches & 1) table.read_translation = table.write_translation = Flip;
  MemoOpen(BaseName());
  if (error_state.ErrorCode != 0) return 0;
  const bool text_check = switches & 2;

  ReadMemo(block, text_check);
  GetMemo(block);
  MemoTextFile text;
  AssignMemo(text, &block);
  if (text.Reset() == 0) {
    std::string line;
    while (text.ReadLine(line)) {
    }
    text.Close();
  }
  // Block 0 enters whatever the call returned, so the stream calls are also tried without a
  // descriptor.
  if (CreateBlobDescriptor(text_check, block, kBlobRead) != 0 || block == 0) {
    char piece[100];
    SeekBlobStream(switches >> 4, 2);
    ReadBlobStream(piece, sizeof piece);
    SeekBlobStream(-static_cast<int64_t>(switches), 1);
    ReadBlobStream(piece, sizeof piece);
    DestroyBlobDescriptor();
  }

  const std::string memo = "appended memo " + std::to_string(size);
  // Errors left by the readers are cleared so they do not carry over into the append.
  error_state.ErrorCode = 0;
  const int32_t appended = WriteMemo(memo, text_check);
  // Block 0 means nothing was written, so only a nonzero block has to read back exactly.
  if (appended != 0 && ReadMemo(appended, text_check) != memo) __builtin_trap();
  MemoClose();
  SetMemoTableSource(nullptr);
  return 0;
}
