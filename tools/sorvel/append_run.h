// append_run: the records of an import, collected and appended a run at a time under the append
// lock the import holds, each with the input line it came from for the report of a failure. A
// run stays under 64 KiB or so; nothing of it is held past the import.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sorvel::tool {

class AppendRun {
 public:
  // For the table in the selected workarea.
  AppendRun();

  void Add(const std::vector<uint8_t>& record, size_t line);
  bool full() const { return lines_.size() >= capacity_; }
  // Appends what was collected; false when the table could not take it all, with the engine's
  // error text in `message` and the line of the first row not appended in `line`.
  bool Flush(std::string& message, size_t& line);
  // The records appended so far.
  uint32_t appended() const { return appended_; }

 private:
  size_t capacity_;
  std::vector<uint8_t> records_;
  std::vector<size_t> lines_;
  uint32_t appended_ = 0;
};

}  // namespace sorvel::tool
