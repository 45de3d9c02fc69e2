// Stream: the helpers every stream shares, and the memory stream.
#include "platform/data/Stream.h"

#include <algorithm>
#include <cstring>

namespace sorvel {

// Builds size, whole-text reading and text writing on the virtual Read, Write and Seek, so a
// stream class supplies only those three. The memory stream implements them over a byte vector
// with one position shared by reads and writes. Size moves that position to the end and must put
// it back.
int64_t TStream::Size() {
  const int64_t position = Seek(0, soCurrent);
  const int64_t size = Seek(0, soEnd);
  Seek(position, soBeginning);
  return size;
}

std::string TStream::ReadAll() {
  std::string text;
  char chunk[4096];
  // A short read does not end the loop; only a result of 0 or less does.
  for (int64_t got; (got = Read(chunk, sizeof chunk)) > 0;)
    text.append(chunk, static_cast<size_t>(got));
  return text;
}

void TStream::WriteString(const std::string& text) {
  if (!text.empty()) Write(text.data(), static_cast<int64_t>(text.size()));
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  // Negative when the position lies past the end; the inner max then keeps the clamp's upper bound
  // at 0, so nothing is read and the position stays.
  const int64_t available = static_cast<int64_t>(bytes_.size()) - position_;
  const int64_t n = std::clamp<int64_t>(count, 0, std::max<int64_t>(available, 0));
  if (n > 0) std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const size_t end = static_cast<size_t>(position_ + count);
  // Grows only when needed, and resize zero-fills any gap: with 3 bytes and position 5, writing 2
  // bytes gives 7, with bytes 3 and 4 zero.
  if (end > bytes_.size()) bytes_.resize(end);
  std::memcpy(bytes_.data() + position_, buffer, static_cast<size_t>(count));
  position_ += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t base = origin == soBeginning ? 0
                       : origin == soCurrent ? position_
                                             : static_cast<int64_t>(bytes_.size());
  // A position past the end is allowed (a later write fills the gap); one before the start is not.
  position_ = std::max<int64_t>(base + offset, 0);
  return position_;
}

void TMemoryStream::Clear() {
  bytes_.clear();
  position_ = 0;
}

}  // namespace sorvel
