// table_tail: how many records a table's file really holds past the count it is believed to have,
// and taking back the last record appended.
#include <algorithm>

#include "engine/svdbflow.h"

namespace sorvel {
namespace {

// Works out how many records a file supports from its size, the believed count and the deletion
// flags of records past that count. The same position arithmetic finds where the tail begins and
// where the next append lands. Taking back an append needs two calls in order: PrepareAppendUndo
// before the record is written, then UndoAppend with what it saved.
uint64_t WholeRecords(DbfFile& dbf, uint64_t file_size) {
  if (dbf.record_length == 0 || file_size <= dbf.header_length) return 0;
  uint64_t records = (file_size - dbf.header_length) / dbf.record_length;
  // Records of only the deletion flag would count the end-of-file byte as one more.
  if (dbf.record_length == 1) {
    uint8_t last = 0;
    size_t received = 0;
    if (dbf.file.ReadAt(file_size - 1, &last, 1, &received) == 0 && received == 1 &&
        last == kEndOfFile) {
      // With a 33-byte header, a 39-byte file ending in 0x1A divides into 6 one-byte records, of
      // which 5 are real.
      --records;
    }
  }
  return std::min<uint64_t>(records, kMaxRecordCount);
}

// Records count from 1, so with a 65-byte header and 20-byte records, record 3 starts at 105. The
// widening comes before the multiplication, which could overflow 32 bits. Passing the count plus 1
// gives the end of the records.
uint64_t RecordStart(const DbfFile& dbf, uint32_t record_number) {
  return dbf.header_length + static_cast<uint64_t>(record_number - 1) * dbf.record_length;
}

bool StartsWithFlag(DbfFile& dbf, uint32_t record_number) {
  uint8_t flag = 0;
  size_t received = 0;
  return dbf.file.ReadAt(RecordStart(dbf, record_number), &flag, 1, &received) == 0 && received == 1 &&
         (flag == kActiveFlag || flag == kDeletedFlag);
}

}  // namespace

uint32_t HeaderRecordCount(const DbfFile& dbf) {
  const uint8_t* count = dbf.header.data() + (dbf.kind() == HeaderKind::kShort ? 1 : 4);
  const uint32_t value = dbf.kind() == HeaderKind::kShort
                             ? static_cast<uint32_t>(count[0] | count[1] << 8)
                             : static_cast<uint32_t>(count[0] | count[1] << 8 | count[2] << 16) |
                                   static_cast<uint32_t>(count[3]) << 24;
  return std::min(value, kMaxRecordCount);
}

uint32_t CountFromFileSize(DbfFile& dbf, uint32_t believed, uint64_t file_size) {
  const auto whole = static_cast<uint32_t>(WholeRecords(dbf, file_size));
  if (whole <= believed) return whole;
  // Stops at the first record without a flag: believed 10, whole 13 and a bad byte at record 13
  // give 12.
  uint32_t count = believed;
  while (count < whole && StartsWithFlag(dbf, count + 1)) ++count;
  return count;
}

// Reads the count from disk rather than from dbf.header, which may be older. If the size can't be
// read, the result stays all zeros.
TableTail DescribeTail(DbfFile& dbf) {
  TableTail tail;
  uint8_t count_bytes[4] = {};
  size_t received = 0;
  uint64_t file_size = 0;
  if (dbf.file.Size(&file_size) != 0) return tail;
  if (dbf.kind() == HeaderKind::kShort) {
    if (dbf.file.ReadAt(1, count_bytes, 2, &received) == 0 && received == 2) {
      tail.header_count = static_cast<uint32_t>(count_bytes[0] | count_bytes[1] << 8);
    }
  } else if (dbf.file.ReadAt(4, count_bytes, 4, &received) == 0 && received == 4) {
    tail.header_count = std::min<uint32_t>(
        static_cast<uint32_t>(count_bytes[0] | count_bytes[1] << 8 | count_bytes[2] << 16) |
            static_cast<uint32_t>(count_bytes[3]) << 24,
        kMaxRecordCount);
  }
  tail.records = CountFromFileSize(dbf, tail.header_count, file_size);
  if (tail.records < tail.header_count) tail.records_missing = tail.header_count - tail.records;
  const uint64_t end = RecordStart(dbf, tail.records + 1);
  if (file_size > end) {
    uint8_t last = 0;
    const bool marked = dbf.file.ReadAt(end, &last, 1, &received) == 0 && received == 1 && last == kEndOfFile;
    // A lone 0x1A is the normal ending: with the records ending at 165, a 166-byte file has 0
    // garbage bytes.
    tail.garbage_bytes = file_size - end - (marked && file_size == end + 1 ? 1 : 0);
  }
  return tail;
}

AppendUndo PrepareAppendUndo(DbfFile& dbf) {
  AppendUndo undo;
  undo.record_count = dbf.record_count;
  undo.file_state = dbf.file_state;
  if (!dbf.file.HeldLength(&undo.file_size) && dbf.file.Size(&undo.file_size) != 0) return undo;
  const uint64_t start = RecordStart(dbf, dbf.record_count + 1);
  if (undo.file_size > start) {
    // At most one record's length is saved; in a table ending in its 0x1A that is one byte.
    undo.overwritten.resize(static_cast<size_t>(std::min<uint64_t>(undo.file_size - start, dbf.record_length)));
    size_t received = 0;
    dbf.file.ReadAt(start, undo.overwritten.data(), undo.overwritten.size(), &received);
    undo.overwritten.resize(received);
  }
  return undo;
}

// The counters go back before the file is touched, so they are restored even when the write fails;
// the truncation is then skipped. The position ends up past the last record, at end of file.
uint16_t UndoAppend(DbfFile& dbf, const AppendUndo& undo) {
  DropReadWindow(dbf);
  dbf.record_count = undo.record_count;
  dbf.file_state = undo.file_state;
  dbf.current_record = undo.record_count + 1;
  dbf.eof = true;
  const uint64_t start = RecordStart(dbf, undo.record_count + 1);
  if (const uint16_t failure = dbf.file.WriteAt(start, undo.overwritten.data(), undo.overwritten.size())) {
    return failure;
  }
  return dbf.file.Truncate(undo.file_size);
}

}  // namespace sorvel
