// key_sorter: sorts the (key, record number) pairs of a tag being built, in the tag's order with
// equal keys by ascending record number. Pairs collect in memory up to a budget; past it each
// full buffer is sorted and written as a run to a temporary file ("SVP..."), and the runs are
// merged as they are read back, so memory stays near the budget whatever the number of keys.
// Sort record: the key (key length bytes) followed by the record number (4 bytes, little-endian).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/file_io.h"
#include "index/SvNdxLow.h"

namespace sorvel::mdx {

struct IndexBuildSettings {
  size_t memory_budget = size_t{64} << 20;  // bytes of sort records held at once
};
inline IndexBuildSettings index_build_settings;

class KeySorter {
 public:
  // `expected`: about how many pairs will come; memory for them (within the budget) is taken at
  // once, so that growing never holds two copies.
  KeySorter(uint16_t key_length, KeyCompare compare, size_t budget, size_t expected = 0);
  ~KeySorter();
  KeySorter(const KeySorter&) = delete;
  KeySorter& operator=(const KeySorter&) = delete;

  // Each returns 0 or the file layer's code of a failed run file.
  uint16_t Add(const uint8_t* key, uint32_t record);
  uint16_t Finish();  // before the first Next
  // The next pair in order; false at the end (or on a failure, see failure()).
  bool Next(const uint8_t*& key, uint32_t& record);
  uint16_t failure() const { return failure_; }
  size_t runs() const { return runs_.size(); }

 private:
  struct Run {
    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t next = 0;         // next byte of the run file to read
    std::vector<uint8_t> buffer;
    size_t filled = 0;
    size_t position = 0;
  };
  void SortMemory();
  uint16_t WriteRun();
  bool Refill(Run& run);
  bool Less(const uint8_t* a, const uint8_t* b) const;
  const uint8_t* Head(const Run& run) const { return run.buffer.data() + run.position; }

  uint16_t key_length_;
  size_t size_;  // sort record size
  KeyCompare compare_;
  size_t capacity_;  // sort records held in memory
  std::vector<uint8_t> records_;
  std::vector<uint32_t> order_;  // sorted positions into records_
  size_t taken_ = 0;
  File run_file_;
  uint64_t run_size_ = 0;
  std::vector<Run> runs_;
  std::vector<size_t> heap_;  // runs by their head record, smallest first
  uint16_t failure_ = 0;
  bool merging_ = false;
};

}  // namespace sorvel::mdx
