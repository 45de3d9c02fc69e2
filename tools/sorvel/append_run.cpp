// append_run: collecting records and appending them through the engine.
#include "tools/sorvel/append_run.h"

#include <algorithm>

#include "engine/dbf4.h"
#include "engine/svcommon.h"

namespace sorvel::tool {
namespace {

constexpr size_t kRunBytes = 64 * 1024;

}  // namespace

AppendRun::AppendRun()
    : capacity_(std::max<size_t>(1, kRunBytes / std::max<size_t>(1, CurrentWorkarea()->dbf.record_length))) {
  records_.reserve(capacity_ * CurrentWorkarea()->dbf.record_length);
  lines_.reserve(capacity_);
}

void AppendRun::Add(const std::vector<uint8_t>& record, size_t line) {
  records_.insert(records_.end(), record.begin(), record.end());
  lines_.push_back(line);
}

bool AppendRun::Flush(std::string& message, size_t& line) {
  if (lines_.empty()) return true;
  const uint32_t count = static_cast<uint32_t>(lines_.size());
  const DbfFile& dbf = CurrentWorkarea()->dbf;
  const uint32_t before = dbf.record_count;
  bool failed = false;
  try {
    AppendRecords(records_.data(), count);
    failed = error_state.ErrorCode != 0;
    if (failed) message = FullErrorText();
  } catch (const ESorvelError& e) {
    message = e.what();
    failed = true;
  }
  error_state.ErrorCode = 0;
  // What the engine could not append it has taken back; the records before it are in the table.
  const uint32_t done = failed ? std::min(count, dbf.record_count - std::min(dbf.record_count, before)) : count;
  appended_ += done;
  if (failed) line = lines_[std::min<size_t>(done, count - 1)];
  records_.clear();
  lines_.clear();
  return !failed;
}

}  // namespace sorvel::tool
