// SvUtils: the small services every layer shares. Memory blocks whose release is checked, the OEM
// and ANSI code pages (engine/codepage.h) and their case tables, trimming and keywords in option
// strings, numbers as the table files write them, and file names and the file system
// (engine/file_names.h for the names; here existence, erasing by mask, free space, temporary files).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/codepage.h"
#include "engine/file_names.h"

namespace sorvel {

// ---- Memory ----------------------------------------------------------------------------------

// A block from GetMem. It frees itself when dropped; FreeMem releases it early and leaves it none,
// so a second release is caught instead of freeing twice.
class MemBlock {
 public:
  MemBlock() = default;
  bool none() const { return !bytes_; }
  explicit operator bool() const { return !none(); }
  uint8_t* data() { return bytes_.get(); }
  const uint8_t* data() const { return bytes_.get(); }
  uint16_t size() const { return size_; }

 private:
  friend MemBlock GetMem(uint16_t size);
  friend void FreeMem(MemBlock& block, uint16_t size);
  std::unique_ptr<uint8_t[]> bytes_;
  uint16_t size_ = 0;
};

// A zeroed block of `size` bytes (a block of 0 bytes is still a block, not none).
MemBlock GetMem(uint16_t size);
// Releases the block and makes it none; a block that is none already fails with code 9.
void FreeMem(MemBlock& block, uint16_t size);

// ---- Case ------------------------------------------------------------------------------------

// Single-character case mappings of the ANSI page (Windows-1252); letters beyond A to Z included.
extern const std::array<uint8_t, 256> kAnsiUpper;
extern const std::array<uint8_t, 256> kAnsiLower;

std::string UpperText(std::string text);
std::string LowerText(std::string text);
bool IsAnsiLetter(char c);

// ---- Text ------------------------------------------------------------------------------------

// Blanks and control characters are every code below 33.
std::string TrimLeft(const std::string& text);
std::string TrimRight(const std::string& text);
std::string TrimBlanksAndControls(const std::string& text);

// Upper-cases `command`, deletes every occurrence of `keyword` (such as " EXCLUSIVE") that is not the
// start of a longer word, and trims it; true when anything was deleted.
bool RemoveKeyword(const std::string& keyword, std::string& command);

// Non-overlapping occurrences, counted from the left; an empty needle occurs nowhere.
int CountOccurrences(const std::string& needle, const std::string& text);
// The 1-based position of the n-th of those occurrences, or 0.
int NthPosition(int n, const std::string& needle, const std::string& text);
inline std::string ReplicateChar(char c, int count) {
  return count > 0 ? std::string(static_cast<size_t>(count), c) : std::string();
}

// ---- Numbers ---------------------------------------------------------------------------------

// Right-aligned in `width` characters; never cut.
std::string IntToText(int32_t value, int width);
// Fixed point with `decimals` digits, the point written as date_settings.DecimalChar.
std::string RealToText(double value, int width, int decimals);
// A number's decimal value is the shortest decimal text that reads back as the same double, so
// 1.005 is 1.005 and not the binary 1.00499999...; rounding works on those digits, halves away
// from zero. Fixed point with `decimals` digits ('.' as the point, no "-0"), and the same value
// as a double; negative decimals round to tens, hundreds and so on.
std::string DecimalText(double value, int decimals);
double RoundDecimal(double value, int decimals);
// Decimal digits as text: whether a text is digits only (an empty one is), and adding one to a
// string of digits, which grows by a leading "1" when every digit was a 9.
bool AllDigits(std::string_view text);
void IncrementDigits(std::string& digits);
// True when both agree to 15 significant digits, as the decimal arithmetic of N fields counts.
bool NearlyEqual(double a, double b);
// -1, 0 or 1, with values that agree to 15 significant digits equal.
int CompareNumbers(double a, double b);
// The leading integer of loosely written text ("$1,234.50" gives 1234); limited to 32 bits.
int32_t TextToInt(const std::string& text);
// The same, limited to -32768 .. 32767.
int16_t TextToSmallInt(const std::string& text);

// ---- Files -----------------------------------------------------------------------------------

// The latest directory search and what the latest EraseFiles left behind.
struct FileSearchState {
  uint16_t search_status = 0;               // 0, or the code that ended the search
  std::vector<std::string> files_not_erased;  // full names, until the next EraseFiles
};
inline FileSearchState file_search;

// The code a search ends with when nothing (more) matches the mask.
inline constexpr uint16_t kSearchExhausted = 2;

// True when the name, or a mask with "*" and "?", finds a file; directories do not count.
bool FileExists(const std::string& name);
// Deletes one file, or every ordinary file matching a mask with "*" or "?".
void EraseFiles(const std::string& mask);
// Free space in units of 1024 bytes on the file system holding `path` (the current directory when
// empty); the largest 32-bit integer when it cannot be determined or does not fit.
int32_t DiskFreeKB(const std::string& path);
// Creates a new empty file "SVP..." in TMPDIR (or /tmp) and returns its full name, or "" on failure.
std::string UniqueFilename();

void ShutdownUtils();

}  // namespace sorvel
