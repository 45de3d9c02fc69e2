// key_sorter: in-memory sort of record positions, runs in a temporary file, k-way merge.
#include "index/key_sorter.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "engine/SvUtils.h"
#include "engine/svcommon.h"
#include "index/mdx_format.h"

namespace sorvel::mdx {
namespace {

// Sorts keys with their record numbers within a memory budget. Add collects fixed-size records,
// each a key followed by its record number, and WriteRun sorts a full batch into a temporary file
// as one run. Finish must come after the last Add and before the first Next: it sorts in place
// when no run was written, otherwise it writes the last batch and sets up a heap over the runs.
// Next then hands out one record at a time. The first failure is kept in failure_ and stops later
// calls.
constexpr size_t kMinRunRecords = 64;
constexpr size_t kMinReadBuffer = 4096;
constexpr const char* kRunPrefix = "SVP";

}  // namespace

KeySorter::KeySorter(uint16_t key_length, KeyCompare compare, size_t budget, size_t expected)
    : key_length_(key_length), size_(key_length + kPointerSize), compare_(compare) {
  // Each record in memory costs its bytes and its slot in the order table.
  capacity_ = std::max(kMinRunRecords, budget / (size_ + sizeof(uint32_t)));
  // The expected count sizes just the first reservation: 10 reserves room for 64 records, a huge
  // count stops at capacity_, and Add grows the buffer when the guess was low.
  const size_t reserved = std::min(capacity_, std::max(expected, kMinRunRecords));
  records_.reserve(reserved * size_);
  order_.reserve(reserved);
}

KeySorter::~KeySorter() = default;

bool KeySorter::Less(const uint8_t* a, const uint8_t* b) const {
  const int order = compare_(a, b, key_length_);
  if (order != 0) return order < 0;
  // Equal keys come out by ascending record number, even for a descending comparison, so the
  // result does not depend on std::sort being unstable or on which run held them.
  return Get32(a + key_length_) < Get32(b + key_length_);
}

uint16_t KeySorter::Add(const uint8_t* key, uint32_t record) {
  if (failure_) return failure_;
  if (records_.size() / size_ >= capacity_) {
    if ((failure_ = WriteRun()) != 0) return failure_;
  }
  const size_t at = records_.size();
  if (at + size_ > records_.capacity()) {
    // Doubles the room but stops at capacity_ records, since plain vector growth could overshoot
    // the budget.
    records_.reserve(std::min(std::max(records_.capacity() * 2, at + size_), capacity_ * size_));
  }
  records_.resize(at + size_);
  std::memcpy(records_.data() + at, key, key_length_);
  Put32(records_.data() + at + key_length_, record);
  return 0;
}

void KeySorter::SortMemory() {
  const size_t count = records_.size() / size_;
  order_.resize(count);
  // Each entry is a byte offset into records_, not a record index: with size_ 14 they are 0, 14,
  // 28. Sorting moves these and leaves the records in place.
  for (size_t n = 0; n < count; ++n) order_[n] = static_cast<uint32_t>(n * size_);
  const uint8_t* base = records_.data();
  std::sort(order_.begin(), order_.end(),
            [&](uint32_t a, uint32_t b) { return Less(base + a, base + b); });
}

uint16_t KeySorter::WriteRun() {
  if (records_.empty()) return 0;
  SortMemory();
  if (!run_file_.IsOpen()) {
    // The runs live only as long as the open file: the name goes at once, so a killed build
    // leaves nothing behind.
    std::string run_name;
    if (const uint16_t failure = run_file_.CreateUnique("", kRunPrefix, &run_name)) return failure;
    ::unlink(run_name.c_str());
  }
  Run run;
  run.start = run.next = run_size_;
  std::vector<uint8_t> out;
  out.reserve(std::min<size_t>(records_.size(), size_t{1} << 20));
  auto flush = [&]() -> uint16_t {
    if (const uint16_t failure = run_file_.WriteAt(run_size_, out.data(), out.size())) return failure;
    run_size_ += out.size();
    out.clear();
    return 0;
  };
  for (uint32_t position : order_) {
    out.insert(out.end(), records_.begin() + position, records_.begin() + position + size_);
    if (out.size() >= (size_t{1} << 20)) {
      if (const uint16_t failure = flush()) return failure;
    }
  }
  if (const uint16_t failure = flush()) return failure;
  run.end = run_size_;
  runs_.push_back(std::move(run));
  // clear keeps the allocated room, so the next batch fills it without growing again.
  records_.clear();
  order_.clear();
  return 0;
}

uint16_t KeySorter::Finish() {
  if (failure_) return failure_;
  if (runs_.empty()) {
    SortMemory();
    return 0;
  }
  if ((failure_ = WriteRun()) != 0) return failure_;
  // The read buffers of the merge take the room the records held.
  records_ = std::vector<uint8_t>();
  order_ = std::vector<uint32_t>();
  merging_ = true;
  // The budget is shared out among the runs' read buffers.
  const size_t each = std::max(kMinReadBuffer / size_ + 1, capacity_ / runs_.size()) * size_;
  // Each buffer holds a whole number of records, so none straddles two reads: with size_ 100,
  // capacity_ 1000 and 10 runs, each gets 100 records, or 10000 bytes.
  for (size_t n = 0; n < runs_.size(); ++n) {
    runs_[n].buffer.resize(each);
    if (Refill(runs_[n])) heap_.push_back(n);
    if (failure_) return failure_;
  }
  // The standard heap keeps its largest element in front, so the operands are exchanged to bring
  // the smallest key there.
  auto greater = [this](size_t a, size_t b) { return Less(Head(runs_[b]), Head(runs_[a])); };
  std::make_heap(heap_.begin(), heap_.end(), greater);
  return 0;
}

bool KeySorter::Refill(Run& run) {
  run.position = 0;
  run.filled = 0;
  const size_t wanted = static_cast<size_t>(std::min<uint64_t>(run.buffer.size(), run.end - run.next));
  if (wanted == 0) return false;
  size_t received = 0;
  if (const uint16_t failure = run_file_.ReadAt(run.next, run.buffer.data(), wanted, &received)) {
    failure_ = failure;
    return false;
  }
  // The run's end is known, so a short read means missing data; taking it for the end would
  // silently drop keys.
  if (received != wanted || received % size_ != 0) {
    failure_ = code::kDiskReadError;
    return false;
  }
  run.next += received;
  run.filled = received;
  return true;
}

bool KeySorter::Next(const uint8_t*& key, uint32_t& record) {
  if (failure_) return false;
  if (!merging_) {
    if (taken_ >= order_.size()) return false;
    key = records_.data() + order_[taken_++];
    record = Get32(key + key_length_);
    return true;
  }
  auto greater = [this](size_t a, size_t b) { return Less(Head(runs_[b]), Head(runs_[a])); };
  // The head handed out last time moves on first, so the pointer given out stays valid until now.
  if (taken_ != 0) {
    // pop_heap must run before the position moves, while the heap still matches the keys it was
    // ordered by; the run goes back in under its new head, or leaves once it is used up.
    std::pop_heap(heap_.begin(), heap_.end(), greater);
    Run& run = runs_[heap_.back()];
    run.position += size_;
    if (run.position < run.filled || Refill(run)) {
      std::push_heap(heap_.begin(), heap_.end(), greater);
    } else {
      heap_.pop_back();
      if (failure_) return false;
    }
  }
  if (heap_.empty()) return false;
  // While merging, taken_ is no count, just the sign that the front run's head has been handed out
  // and must be passed on the next call.
  taken_ = 1;
  const Run& run = runs_[heap_.front()];
  key = Head(run);
  record = Get32(key + key_length_);
  return true;
}

}  // namespace sorvel::mdx
