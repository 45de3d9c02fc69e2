// memo_state: what the memo layer's files share: the table source, the line table,
// byte order helpers and the reporting of failures (which always lets go of the lock first).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "memo/Memo.h"

namespace sorvel {

struct MemoState {
  MemoTableSource table_source = nullptr;
  std::vector<MemoLine> lines;                       // the line table
  bool lines_present = false;                        // from opening a text device to closing it
};
inline MemoState memo_state;

inline uint32_t LittleEndian32(const uint8_t* bytes) {
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}
inline uint32_t BigEndian32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
}
inline void PutLittleEndian32(uint8_t* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}
inline void PutBigEndian32(uint8_t* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * (3 - i)));
}

inline MemoFile* MemoOf(const MemoTable& table) {
  return table.dbf && table.memo_slot ? static_cast<MemoFile*>(table.memo_slot->get()) : nullptr;
}

// The availability check of the blob and text operations: code 215 without a table, 1019 for a
// table without a memo file. Returns the memo file or null after reporting.
MemoFile* AvailableMemo(const MemoTable& table, const std::string& operation);

void ReleaseMemoLock(MemoFile& memo);
// Lets go of the lock, then reports.
void MemoFailure(MemoFile& memo, uint16_t code, const std::string& message);
// " Record # " and the current record number of the table.
std::string RecordText(const MemoTable& table);

// Where a memo's data starts and how long it is, from the bytes at its first block.
struct MemoStart {
  uint64_t data_start = 0;
  uint32_t header_length = 0;
  int64_t size = -1;  // -1: a dBase III text, ending at its first 0x1A
};
// 0, code 1003 when the block lies outside the file (`last_byte_allowed`: a memo may start at the
// file's last byte), or the file's code.
uint16_t LocateMemo(MemoFile& memo, uint32_t block, bool last_byte_allowed, MemoStart& start);

// Reads the data of `blob`'s memo from its position on, through its transfer buffer when there is
// a read translation; bounded by the file and the known size, ending at the first 0x1A when the
// size is unknown, converted from OEM in text mode. `failure` gets a code when the file fails.
size_t ReadMemoData(MemoFile& memo, BlobDescriptor& blob, TranslateProc read_translation,
                    uint8_t* out, size_t count, uint16_t& failure);

// Writes the buffered run of the transfer buffer, through the write translation; 0 or the
// file's code.
uint16_t FlushTransfer(MemoFile& memo, BlobDescriptor& blob, TranslateProc translate);

// Takes the lock in shared use and gives the block-aligned end of the file, the padding up to it
// put into the memo's run; 0 after reporting a failure.
uint64_t AppendPosition(MemoFile& memo, const MemoTable& table, const std::string& operation);
// Whether an append may hold the header's next free block back (memo_append.cpp).
bool HoldsBack(const MemoTable& table);
// The size of the file: asked for in shared use, kept in exclusive use. 0 or the file's code.
uint16_t MemoFileEnd(MemoFile& memo, const MemoTable& table, uint64_t& size);
// Writes `count` bytes at `offset` into the memo's run when they join it, else writes the run and
// starts a new one; bytes too many for a run go straight to the file. 0 or the file's code.
uint16_t WriteMemoBytes(MemoFile& memo, uint64_t offset, const void* bytes, size_t count);
// Drops what the run holds from `offset` on (a memo that stayed empty).
void DropRunFrom(MemoFile& memo, uint64_t offset);
// Writes the run to the file. 0 or the file's code.
uint16_t WriteRun(MemoFile& memo);
// The end of the file moved to `end`: the header's next free block names the first block past
// it, written now or, when `hold`, at the next settling. 0 or the file's code.
uint16_t RecordNextFreeBlock(MemoFile& memo, bool hold, uint64_t end);

// Puts the block header into the run; reports its failure and returns its code.
uint16_t WriteGroupHeader(MemoFile& memo, int64_t block, uint32_t length);
void ResetBlob(BlobDescriptor& blob);

}  // namespace sorvel
