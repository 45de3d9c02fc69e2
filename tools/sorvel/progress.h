// progress: a bar on standard error for work that takes more than a second: how far, how fast and
// how long still. Drawn only when standard error is a terminal and --quiet is off, first after a
// second, then at most ten times a second; the line is cleared when the work ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace sorvel::tool {

class Progress {
 public:
  // `total` 0: the amount is not known beforehand; only the count and the rate are shown.
  Progress(std::string what, uint64_t total);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void Advance(uint64_t done);
  void AddToTotal(uint64_t more) { total_ += more; }

 private:
  void Draw(uint64_t done, double seconds);

  std::string what_;
  uint64_t total_;
  bool enabled_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_drawn_{};
};

// Progress of the index builds that run while it exists (MakeIndex reports each tag's steps).
class IndexBuildProgress {
 public:
  explicit IndexBuildProgress(size_t tags);
  ~IndexBuildProgress();
  IndexBuildProgress(const IndexBuildProgress&) = delete;
  IndexBuildProgress& operator=(const IndexBuildProgress&) = delete;
};

}  // namespace sorvel::tool
