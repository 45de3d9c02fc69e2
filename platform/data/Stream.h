// Stream: a sequence of bytes read, written and positioned through one interface. Blob fields
// read and write their data through a stream the dataset makes for them (TDataSet::
// CreateBlobStream); TMemoryStream keeps its bytes in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sorvel {

enum TSeekOrigin : uint8_t { soBeginning, soCurrent, soEnd };

// How a dataset's blob stream is opened; the values are those stored by callers.
enum TBlobStreamMode : uint8_t { bmRead = 0, bmWrite = 1, bmReadWrite = 2 };

class TStream {
 public:
  virtual ~TStream() = default;
  // Each returns what it did: bytes read, bytes written, the new position.
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t position) { Seek(position, soBeginning); }
  int64_t Size();
  std::string ReadAll();  // from the current position to the end
  void WriteString(const std::string& text);
};

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string bytes) : bytes_(bytes.begin(), bytes.end()) {}
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  void Clear();

 private:
  std::vector<uint8_t> bytes_;
  int64_t position_ = 0;
};

}  // namespace sorvel
