// SvNdxLow: index keys, and the small helpers the index files and the expression language share.
// Every key of a tag has the tag's fixed length and is compared in its stored form, never decoded:
//   C     1 to 100 bytes of text (OEM when the table is OEM), blank-padded to the key length
//   N, F  12 bytes of packed decimal; the value is 0.d1d2d3... x 10^(byte 0 - 52)
//           byte 0      exponent: 52 + the number of digits before the point, or 52 - the zeros
//                       between the point and the first significant digit
//           byte 1      bit 7 sign (1 negative), bits 6-2 digit count 0-20, bit 1 clear, bit 0 set
//           bytes 2-11  20 decimal digits, two per byte, the first in the high nibble of byte 2
//         zero is 52, 0x01 and ten zero bytes; its sign is never set
//   D     8 bytes: the day number as a little-endian IEEE 754 double; the blank date 1e100 sorts
//         after every real date
// A tag sorts by one of six comparisons, chosen by its key type and direction. Nothing here reads
// a file or keeps state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/SvUtils.h"

namespace sorvel {

// Key types, as stored in the index file.
inline constexpr char kCharKeyType = 'C';
inline constexpr char kNumKeyType = 'N';
inline constexpr char kFloatKeyType = 'F';
inline constexpr char kDateKeyType = 'D';

inline constexpr uint16_t kMinCharKeyLength = 1;
inline constexpr uint16_t kMaxCharKeyLength = 100;
inline constexpr uint16_t kNumKeyLength = 12;
inline constexpr uint16_t kDateKeyLength = 8;

// The packed decimal key.
inline constexpr size_t kNumKeyExponentByte = 0;
inline constexpr size_t kNumKeyFlagsByte = 1;
inline constexpr size_t kNumKeyDigitsOffset = 2;
inline constexpr uint8_t kNumKeyExponentBias = 52;
inline constexpr uint8_t kNumKeySignBit = 0x80;
inline constexpr uint8_t kNumKeyCountMask = 0x7C;
inline constexpr int kNumKeyCountShift = 2;
inline constexpr uint8_t kNumKeyMarkerBit = 0x01;
inline constexpr int kNumKeyDigits = 20;
inline constexpr int kNumKeyMinCount = 10;  // a shorter count is widened, unless it is 0
inline constexpr int kMaxKeyDecimals = 255;

bool IsKeyType(char type);
// The key length of a tag of this type whose key expression gives a text of text_length (only C
// keys use it); 0 when the type cannot be indexed or the text length is out of range.
uint16_t KeyLengthFor(char type, size_t text_length);

// The key of a text: its bytes, cut or blank-padded to the whole of `key`.
void TextToKey(std::string_view text, std::span<uint8_t> key);

// Packed decimal keys, 12 bytes at `key`. Texts that are not numbers end where the number ends
// (nothing left gives zero). Beyond the 20 digits kept, digits before the point still count in
// the exponent; magnitudes too large for the exponent byte give the largest key of their sign,
// values too small for it give zero. NaN gives zero, an infinity the largest key of its sign.
void NumTextToKey(uint8_t* key, std::string_view text, int decimals);
void NumToKey(uint8_t* key, double value, int decimals);

// Date keys, 8 bytes at `key`. NaN is stored as the blank date.
void DayNumberToKey(uint8_t* key, double day_number);
double KeyToDayNumber(const uint8_t* key);

// 0 when the first `length` bytes are equal, else the difference of the first differing bytes
// taken as unsigned (a minus b).
int CompareKeyBytes(const uint8_t* a, const uint8_t* b, uint16_t length);
// Negative, 0 or positive by numeric value; the digit count a key was made with never matters.
int CompareNumKeys(const uint8_t* a, const uint8_t* b);
// -1, 0 or 1. NaN, which only a damaged file holds, equals NaN and sorts after every number.
int CompareDayNumbers(double a, double b);

// The comparison a tag sorts and searches by. A descending one is the ascending one with its
// operands exchanged, so both agree on equality.
using KeyCompare = int (*)(const uint8_t* a, const uint8_t* b, uint16_t key_length);
KeyCompare KeyCompareFor(char key_type, bool descending);  // empty for a type that is not a key

// SOUNDEX: the first character as it is, then up to three letter codes; "0000" for an empty text.
inline constexpr size_t kSoundexTextLimit = 100;
std::string SoundexCode(std::string_view text);

// A ring of memory blocks, newest first: the index builder keeps its key pools in one, the
// expression language its compiled expressions. The ring owns its blocks until RingTake hands the
// newest back, to be dropped or released with FreeMem; whatever is left goes with the ring.
struct RingBlock;
inline constexpr uint16_t kRingHeaderSize = 2 * sizeof(RingBlock*) + sizeof(uint16_t);
inline constexpr uint16_t kRingMaxDataSize = UINT16_MAX - kRingHeaderSize;  // sizes are 16-bit

struct RingBlock {
  RingBlock* prev = nullptr;  // towards the newer block; the head's prev is the oldest
  RingBlock* next = nullptr;  // towards the older block; the oldest's next is the head
  uint16_t total_size = 0;    // the data size plus kRingHeaderSize
  MemBlock memory;            // the caller's data area

  uint8_t* data() { return memory.data(); }
  uint16_t size() const { return memory.size(); }
};

class BlockRing {
 public:
  BlockRing() = default;
  ~BlockRing();
  BlockRing(BlockRing&& other) noexcept;
  BlockRing& operator=(BlockRing&& other) noexcept;
  BlockRing(const BlockRing&) = delete;
  BlockRing& operator=(const BlockRing&) = delete;

  // A new head block with `size` zero bytes; empty when the size exceeds kRingMaxDataSize.
  RingBlock* RingAlloc(size_t size);
  // Oldest to newest: empty gives the oldest, the newest gives empty. `block` must be in the ring.
  RingBlock* RingNext(const RingBlock* block) const;
  // Unlinks the newest block and hands it over; empty when the ring is.
  std::unique_ptr<RingBlock> RingTake();

  RingBlock* head() const { return head_; }
  bool empty() const { return head_ == nullptr; }

 private:
  RingBlock* head_ = nullptr;
};

// Zero-terminated texts in buffers of known size. A buffer without a terminator ends at its size;
// a destination too small gets the text cut, and is still terminated when it has any room.
size_t StrLenZ(std::span<const char> text);
size_t StrCopyZ(std::span<char> destination, std::span<const char> source);  // length copied
std::string StrFromZ(std::span<const char> text, size_t count);
size_t StrToZ(std::span<char> destination, std::string_view text);  // length copied
// The number taken as unsigned 16-bit, in decimal, left-padded with "0" to `width`.
std::string ZeroPadNum(int number, int width);
// Exchanges the adjacent blocks of `first` and `second` bytes at the buffer's start (ABCDE with 2
// and 3 gives CDEAB); nothing happens when either is 0 or both do not fit the buffer.
void SwapBlocks(std::span<uint8_t> buffer, size_t first, size_t second);
// The letters a to z become capitals; every other byte stays.
inline char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
void UpperAscii(std::span<char> text);

}  // namespace sorvel
