// Memo: the memo file beside a table. A new file is a 24-byte header: the next free block (1), the
// file's base name at offset 8 (at most 8 characters), 0x0102 at offset 18 and the block size at
// offset 20; block 0 is padded to the block size when the first memo is appended.
#pragma once

#include <cstdint>
#include <string>

namespace sorvel {

inline constexpr size_t kMemoHeaderSize = 24;
inline constexpr size_t kMemoNameAt = 8;
inline constexpr size_t kMemoNameLimit = 8;
inline constexpr size_t kMemoMarkAt = 18;
inline constexpr uint16_t kMemoMark = 0x0102;
inline constexpr size_t kMemoBlockSizeAt = 20;

// Creates, or replaces, the memo file named like `file_name` with the extension of the memo kind.
// `operation` names the caller in failure messages ("CreateDbf()", "CreateMemofile()").
void CreateMemofile(const std::string& file_name, uint8_t memo_kind, uint16_t block_size,
                    const std::string& operation);

// The extension of a memo kind's file: "FPT" for FoxPro tables, "DBT" for the others.
const char* MemoExtension(uint8_t memo_kind);

}  // namespace sorvel
