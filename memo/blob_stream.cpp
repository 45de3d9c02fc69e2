// blob_stream: reading, writing and seeking the data of the memo a workarea streams. Data moves in
// pieces of at most kMemoPieceLimit bytes; tables with translation procedures pass it through the
// 512-byte transfer buffer, whose windows are counted from the memo's first block.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/codepage.h"
#include "engine/svcommon.h"
#include "memo/Memo.h"
#include "memo/memo_state.h"

namespace sorvel {
namespace {

// Memo bytes pass through up to two conversions here: the table's translation procedure, applied
// to whole windows of the transfer buffer, and an OEM/ANSI conversion for memos that look like
// text. Reads translate first and convert after, while writes do the reverse and hand the result
// to WriteMemoBytes. Position, size (negative while unknown), text mode and the window with its
// pending bytes live in a BlobDescriptor. The stream calls use the one inside MemoFile, whereas
// ReadMemoData takes it as an argument, so a separate reading can run beside the stream.
// Translated writes that stop inside a window stay in the buffer until FlushTransfer.
constexpr uint8_t kTextControls[] = {9, 10, 13, 15, 20, 21};
constexpr int64_t kLongestMemo = int64_t{UINT32_MAX} - kBlockHeaderSize;  // its length field is 32-bit

// One control byte outside the list, such as 0 or 7, makes the whole piece binary; bytes from 128
// up count as text.
bool LooksLikeText(const uint8_t* bytes, size_t count) {
  return std::all_of(bytes, bytes + count, [](uint8_t c) {
    return c >= 32 || std::find(std::begin(kTextControls), std::end(kTextControls), c) !=
                          std::end(kTextControls);
  });
}

// The first non-empty piece decides for the whole memo. An empty piece must not, since all_of is
// true for an empty range and would settle on text.
void DecideTextMode(BlobDescriptor& blob, const uint8_t* bytes, size_t count) {
  if (blob.text_mode == kTextUndecided && count > 0)
    blob.text_mode = LooksLikeText(bytes, count) ? kTextConverted : kTextBinary;
}

uint64_t BlockStart(const BlobDescriptor& blob) { return blob.data_start - blob.header_length; }

// Turns a memo position into an offset from the block header, the base the windows are counted
// from.
uint64_t Relative(const BlobDescriptor& blob, int64_t position) {
  return blob.header_length + static_cast<uint64_t>(position);
}

// Position 500 behind an 8-byte header is relative 508: a 10-byte read takes 4 bytes from window
// 0, then 6 from window 512. The caller advances blob.position, so the loop adds `done` itself.
size_t ReadThroughTransfer(MemoFile& memo, BlobDescriptor& blob, TranslateProc translate,
                           uint8_t* out, size_t count, uint16_t& failure) {
  size_t done = 0;
  while (done < count) {
    const uint64_t relative = Relative(blob, blob.position) + done;
    const uint64_t window = relative / kMemoBufferSize * kMemoBufferSize;
    if (window != blob.window) {
      size_t received = 0;
      failure = memo.file.ReadAt(BlockStart(blob) + window, blob.transfer.data(), kMemoBufferSize,
                                 &received);
      if (failure) return done;
      // Translated once as the window is loaded, so later reads in the same window find plain
      // bytes and must not translate again.
      translate(blob.transfer.data(), received);
      blob.window = window;
      blob.window_fill = static_cast<uint16_t>(received);
    }
    const size_t at = relative - window;
    // The file ended inside this window. The short count tells ReadMemoData that bytes are
    // missing.
    if (at >= blob.window_fill) break;
    const size_t take = std::min(count - done, blob.window_fill - at);
    std::memcpy(out + done, blob.transfer.data() + at, take);
    done += take;
  }
  return done;
}

// With an 8-byte header, 600 bytes written at position 0 put 504 into window 0, which is then full
// and flushed, and leave 96 pending in window 512.
uint16_t WriteThroughTransfer(MemoFile& memo, BlobDescriptor& blob, TranslateProc translate,
                              const uint8_t* bytes, size_t count) {
  size_t done = 0;
  while (done < count) {
    const uint64_t relative = Relative(blob, blob.position) + done;
    const uint64_t window = relative / kMemoBufferSize * kMemoBufferSize;
    const size_t at = relative - window;
    // The buffer holds one unbroken run of new bytes; anything else goes to the file first.
    const bool continues = window == blob.window && at == blob.pending;
    if (!continues) {
      if (uint16_t failure = FlushTransfer(memo, blob, translate)) return failure;
      blob.window = window;
      // FlushTransfer translates from the window's first byte, so the zeros keep bytes of an
      // earlier window out of that pass.
      std::fill(blob.transfer.begin(), blob.transfer.end(), 0);
      blob.pending_from = blob.pending = static_cast<uint16_t>(at);
    }
    const size_t take = std::min(count - done, kMemoBufferSize - at);
    std::memcpy(blob.transfer.data() + at, bytes + done, take);
    blob.pending = static_cast<uint16_t>(at + take);
    done += take;
    if (blob.pending == kMemoBufferSize) {
      if (uint16_t failure = FlushTransfer(memo, blob, translate)) return failure;
    }
  }
  return 0;
}

std::string StreamFailureText(const MemoFile& memo, const char* operation) {
  return std::to_string(memo.blob.block) + " " + memo.name + RecordText(SelectedMemoTable()) +
         " [" + operation + "]";
}

// The descriptor of the selected workarea when it is active in `mode`.
MemoFile* StreamingMemo(uint8_t mode) {
  MemoFile* memo = SelectedMemoFile();
  // Mode 0 matches either direction, which lets SeekBlobStream serve both.
  if (!memo || !memo->blob.active || (mode != 0 && memo->blob.mode != mode)) return nullptr;
  return memo;
}

TranslateProc TableTranslation(bool reading) {
  const MemoTable table = SelectedMemoTable();
  if (!table.dbf) return nullptr;
  return reading ? table.dbf->read_translation : table.dbf->write_translation;
}

// Reading on to the end of a memo of unknown size, to learn its size; the descriptor is kept.
int64_t LearnSize(MemoFile& memo) {
  BlobDescriptor& blob = memo.blob;
  // The scan below runs on the stream's own descriptor, so its position, window and text mode are
  // put back from this copy and only the size is new.
  const BlobDescriptor kept = blob;
  // Saves converting bytes that are thrown away.
  blob.text_mode = kTextBinary;
  std::vector<uint8_t> scratch(4096);
  uint16_t failure = 0;
  while (blob.size < 0 && failure == 0 &&
         ReadMemoData(memo, blob, TableTranslation(true), scratch.data(), scratch.size(), failure) > 0) {
  }
  // When no end byte was met, the place where reading stopped counts as the size.
  const int64_t size = blob.size >= 0 ? blob.size : blob.position;
  blob = kept;
  blob.size = size;
  return size;
}

}  // namespace

// Translation covers a copy of the window from byte 0 to `pending`, but only the bytes from
// `pending_from` on are written, so what the file holds before them is untouched. The window is
// given up even when the write fails.
uint16_t FlushTransfer(MemoFile& memo, BlobDescriptor& blob, TranslateProc translate) {
  if (blob.pending <= blob.pending_from) return 0;
  std::vector<uint8_t> translated(blob.transfer.begin(), blob.transfer.begin() + blob.pending);
  if (translate) translate(translated.data(), translated.size());
  const uint16_t failure =
      WriteMemoBytes(memo, BlockStart(blob) + blob.window + blob.pending_from,
                     translated.data() + blob.pending_from, blob.pending - blob.pending_from);
  blob.pending_from = blob.pending = 0;
  blob.window = kNoWindow;
  return failure;
}

// Returns the bytes delivered, which can be more than 0 although `failure` is set, so callers must
// check `failure` first. For a non-zero request, 0 without a failure means the memo has ended.
size_t ReadMemoData(MemoFile& memo, BlobDescriptor& blob, TranslateProc read_translation,
                    uint8_t* out, size_t count, uint16_t& failure) {
  failure = 0;
  uint64_t file_size = 0;
  if ((failure = memo.file.Size(&file_size))) return 0;
  const uint64_t start = blob.data_start + static_cast<uint64_t>(blob.position);
  count = static_cast<size_t>(std::min<uint64_t>(count, file_size > start ? file_size - start : 0));
  // A position sought past the end makes the difference negative; the clamp turns that into
  // nothing to read.
  if (blob.size >= 0) count = static_cast<size_t>(std::clamp<int64_t>(blob.size - blob.position, 0, count));
  const bool translated = read_translation && blob.transfer.size() == kMemoBufferSize;
  size_t total = 0;
  while (total < count) {
    const size_t piece = std::min(count - total, kMemoPieceLimit);
    uint8_t* bytes = out + total;
    size_t received = 0;
    if (translated) {
      received = ReadThroughTransfer(memo, blob, read_translation, bytes, piece, failure);
    } else {
      failure = memo.file.ReadAt(blob.data_start + static_cast<uint64_t>(blob.position), bytes,
                                 piece, &received);
    }
    // The count was already cut to the file's size, so a short piece here is a fault and not the
    // end of the memo.
    if (failure == 0 && received < piece) failure = code::kReadFault;
    bool ended = false;
    if (blob.size < 0) {
      // With the end byte at index 40 of a piece, 40 bytes are delivered and the size becomes the
      // old position plus 40; later calls then stop there through the clamp above.
      const uint8_t* end = std::find(bytes, bytes + received, kDbase3MemoEnd);
      ended = end != bytes + received;
      received = end - bytes;
    }
    // Decided on the memo's own bytes: the 0x1A that ends a dBase III text is not part of them.
    DecideTextMode(blob, bytes, received);
    if (blob.text_mode == kTextConverted) OemToAnsiBytes(bytes, received);
    blob.position += static_cast<int64_t>(received);
    total += received;
    if (ended) blob.size = blob.position;
    if (ended || failure) break;
  }
  return total;
}

// A result of 0 can mean the end, no active reading or a failure; only a failure goes through
// MemoFailure, which also releases the append lock.
size_t ReadBlobStream(void* buffer, size_t count) {
  MemoFile* memo = StreamingMemo(kBlobRead);
  if (!memo || count == 0) return 0;
  uint16_t failure = 0;
  const size_t read = ReadMemoData(*memo, memo->blob, TableTranslation(true),
                                   static_cast<uint8_t*>(buffer), count, failure);
  if (failure) {
    MemoFailure(*memo, failure, StreamFailureText(*memo, "ReadBlobStream"));
    return 0;
  }
  return read;
}

size_t WriteBlobStream(const void* buffer, size_t count) {
  MemoFile* memo = StreamingMemo(kBlobWrite);
  if (!memo || count == 0) return 0;
  BlobDescriptor& blob = memo->blob;
  // A memo with a known size takes no bytes beyond it, so the returned count can be smaller than
  // the one asked for.
  if (blob.size >= 0) count = static_cast<size_t>(std::clamp<int64_t>(blob.size - blob.position, 0, count));
  count = static_cast<size_t>(std::clamp<int64_t>(kLongestMemo - blob.position, 0, count));
  const TranslateProc translate = TableTranslation(false);
  const bool translated = translate && blob.transfer.size() == kMemoBufferSize;
  const auto* source = static_cast<const uint8_t*>(buffer);
  std::vector<uint8_t> converted;
  size_t done = 0;
  while (done < count) {
    const size_t piece = std::min(count - done, kMemoPieceLimit);
    const uint8_t* bytes = source + done;
    DecideTextMode(blob, bytes, piece);
    // The caller's buffer stays as it was; the conversion works on a copy.
    if (blob.text_mode == kTextConverted) {
      converted.assign(bytes, bytes + piece);
      AnsiToOemBytes(converted.data(), piece);
      bytes = converted.data();
    }
    // Reads of a memo without a known size stop at this byte, so its presence in the data is
    // remembered. The search runs after the OEM conversion but before the table's translation.
    if (std::find(bytes, bytes + piece, kDbase3MemoEnd) != bytes + piece) blob.end_byte_written = true;
    const uint16_t failure =
        translated ? WriteThroughTransfer(*memo, blob, translate, bytes, piece)
                   : WriteMemoBytes(*memo, blob.data_start + static_cast<uint64_t>(blob.position),
                                    bytes, piece);
    if (failure) {
      MemoFailure(*memo, failure, StreamFailureText(*memo, "WriteBlobStream"));
      return 0;
    }
    blob.position += static_cast<int64_t>(piece);
    // Seeking back must not shorten the memo: after 100 bytes, a seek to 10 and 5 more, the
    // position is 15 and written_end stays 100.
    blob.written_end = std::max(blob.written_end, blob.position);
    done += piece;
  }
  // This sends the collected run only; translated bytes of an unfinished window are still in the
  // transfer buffer and wait for FlushTransfer.
  if (!blob.whole) {
    if (uint16_t failure = WriteRun(*memo)) {
      MemoFailure(*memo, failure, StreamFailureText(*memo, "WriteBlobStream"));
      return 0;
    }
  }
  return count;
}

namespace {
// Addition overflows only when both operands have the same sign, so the sign of `offset` tells
// which bound to return.
int64_t Plus(int64_t base, int64_t offset) {
  int64_t sum = 0;
  if (__builtin_add_overflow(base, offset, &sum)) return offset < 0 ? 0 : INT64_MAX;
  return sum;
}
}  // namespace

// Origin 0 counts from the start, 1 from the current position and 2 from the end; another value
// leaves the position alone. With size 100, an offset of -10 from the end gives 90 and -200 gives
// 0. There is no upper bound, and reading past the end yields nothing.
int64_t SeekBlobStream(int64_t offset, int origin) {
  MemoFile* memo = StreamingMemo(0);
  if (!memo || memo->blob.block == 0) return 0;
  BlobDescriptor& blob = memo->blob;
  int64_t position = blob.position;
  switch (origin) {
    case 0: position = offset; break;
    case 1: position = Plus(blob.position, offset); break;
    case 2:
      if (blob.size >= 0) {
        position = Plus(blob.size, offset);
      } else if (blob.mode == kBlobRead) {
        // LearnSize stores what it finds, so the scan is not repeated by later seeks.
        position = Plus(LearnSize(*memo), offset);
      } else {
        position = Plus(std::max(blob.position, blob.written_end), offset);
      }
      break;
    default: break;
  }
  blob.position = std::max<int64_t>(position, 0);
  return blob.position;
}

}  // namespace sorvel
