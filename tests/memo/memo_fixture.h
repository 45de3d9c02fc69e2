// A workarea stand-in for the memo tests: one table, held in memory, as the selected workarea of
// the memo layer (so foreign kinds need no table file); and memo files built byte by byte from the layout of each kind.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/lifecycle.h"
#include "engine/svcommon.h"
#include "memo/Memo.h"
#include "support/table_bytes.h"
#include "support/test_support.h"

namespace sorvel::test {

inline DbfFile* memo_test_table = nullptr;
inline bool memo_test_exclusive = false;
inline int memo_test_open_mode = -1;
inline std::unique_ptr<WorkareaExtension> memo_test_slot;

inline MemoTable MemoTestSource() {
  return MemoTable{1, memo_test_table, memo_test_exclusive, memo_test_open_mode, &memo_test_slot};
}

class MemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureStarted();  // the memo module's start-up would put the workareas back as the source
    ResetErrorState();
    error_state.CheckErrors = false;
    memo_test_table = &table;
    memo_test_exclusive = false;
    memo_test_open_mode = -1;
    previous_source = SetMemoTableSource(MemoTestSource);
  }
  void TearDown() override {
    MemoClose();
    memo_test_slot.reset();
    SetMemoTableSource(previous_source);
    memo_test_table = nullptr;
    ResetErrorState();
  }

  // Writes `bytes` as the memo file of a table of `kind` and opens it; returns the memo's name.
  std::string OpenMemo(uint8_t kind, const Bytes& bytes, const std::string& base = "t") {
    MemoClose();
    const std::string memo = dir.file(base + (kind == kMemoKindFoxPro ? ".fpt" : ".dbt"));
    WriteFileBytes(memo, bytes);
    table.header[0] = kind;
    table.file_name = dir.file(base + ".dbf");
    table.current_record = 7;
    error_state.ErrorCode = 0;
    MemoOpen(dir.file(base));
    EXPECT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
    return memo;
  }

  TempDir dir;
  DbfFile table;
  MemoTableSource previous_source = nullptr;
};

inline Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline void Append(Bytes& file, const Bytes& bytes) { file.insert(file.end(), bytes.begin(), bytes.end()); }

inline void PadTo(Bytes& file, size_t block_size) {
  file.resize((file.size() + block_size - 1) / block_size * block_size, 0);
}

inline void PutBig32(Bytes& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * (3 - i)));
}

// A dBase III file: a 512-byte header with the next free block, then text memos ending in 0x1A
// 0x1A, each starting on a fresh block. `blocks` gets their first blocks.
inline Bytes Dbase3File(const std::vector<std::string>& texts, std::vector<int32_t>* blocks) {
  Bytes file(512, 0);
  for (const std::string& text : texts) {
    blocks->push_back(static_cast<int32_t>(file.size() / 512));
    Append(file, Text(text));
    Append(file, {0x1A, 0x1A});
    PadTo(file, 512);
  }
  Put32(file, 0, static_cast<uint32_t>(file.size() / 512));
  return file;
}

// A FoxPro file: a 512-byte header with the next free block and the block size, big-endian, then
// memos with their big-endian type and length.
inline Bytes FoxProFile(uint16_t block_size, const std::vector<std::string>& texts,
                        std::vector<int32_t>* blocks) {
  Bytes file(512, 0);
  file[6] = static_cast<uint8_t>(block_size >> 8);
  file[7] = static_cast<uint8_t>(block_size);
  for (const std::string& text : texts) {
    PadTo(file, block_size);
    blocks->push_back(static_cast<int32_t>(file.size() / block_size));
    Bytes header(8, 0);
    PutBig32(header, 0, 1);
    PutBig32(header, 4, static_cast<uint32_t>(text.size()));
    Append(file, header);
    Append(file, Text(text));
  }
  PadTo(file, block_size);
  PutBig32(file, 0, static_cast<uint32_t>(file.size() / block_size));
  return file;
}

// A dBase IV file: the 24-byte header of a new file, padded to the block size, then memos with
// the FF FF 08 00 header and their length + 8.
inline Bytes Dbase4File(uint16_t block_size, const std::vector<std::string>& texts,
                        std::vector<int32_t>* blocks) {
  Bytes file(24, 0);
  Put32(file, 0, 1);
  Put16(file, 18, 0x0102);
  Put16(file, 20, block_size);
  for (const std::string& text : texts) {
    PadTo(file, block_size);
    blocks->push_back(static_cast<int32_t>(file.size() / block_size));
    Bytes header = {0xFF, 0xFF, 0x08, 0x00, 0, 0, 0, 0};
    Put32(header, 4, static_cast<uint32_t>(text.size() + 8));
    Append(file, header);
    Append(file, Text(text));
  }
  return file;
}

}  // namespace sorvel::test
