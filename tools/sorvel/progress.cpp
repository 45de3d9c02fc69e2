// progress: the bar, drawn with carriage returns on one line.
#include "tools/sorvel/progress.h"

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "index/svndx.h"
#include "tools/sorvel/table_access.h"

namespace sorvel::tool {
namespace {

constexpr auto kFirstDraw = std::chrono::seconds(1);
constexpr auto kRedraw = std::chrono::milliseconds(100);
constexpr int kBarWidth = 30;
// Used both for the bar's total and for the number given to SetIndexProgress, so the two must stay
// the same: 3 tags make a total of 300 steps.
constexpr int kIndexStepsPerTag = 100;

// Rounds to the nearest second and never turns minutes into hours: 75.6 gives 1:16 and 3700 gives
// 61:40.
std::string Duration(double seconds) {
  const long whole = static_cast<long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

struct IndexBuild {
  std::unique_ptr<Progress> progress;
  uint64_t steps = 0;
};
// Global because IndexStep is a plain function without arguments and has no other way to reach the
// bar. It holds one build at a time.
IndexBuild index_build;

void IndexStep() {
  if (index_build.progress) index_build.progress->Advance(++index_build.steps);
}

}  // namespace

Progress::Progress(std::string what, uint64_t total)
    : what_(std::move(what)), total_(total), enabled_(!tool_settings.quiet && ::isatty(STDERR_FILENO)) {}

Progress::~Progress() {
  if (drawn_) std::fprintf(stderr, "\r\033[K");
}

void Progress::Advance(uint64_t done) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - started_ < kFirstDraw || now - last_drawn_ < kRedraw) return;
  last_drawn_ = now;
  Draw(done, std::chrono::duration<double>(now - started_).count());
}

void Progress::Draw(uint64_t done, double seconds) {
  const double rate = seconds > 0 ? done / seconds : 0;
  if (total_ == 0) {
    std::fprintf(stderr, "\r%s %llu  %.0f/s  %s\033[K", what_.c_str(), static_cast<unsigned long long>(done), rate,
                 Duration(seconds).c_str());
  } else {
    // Held at 1 because `done` may pass the total; a larger part would make the count of dashes
    // negative. With 50 of 200 done in 10 seconds, the part is 0.25, 7 of 30 places are filled,
    // the rate is 5 a second and 0:30 is left.
    const double part = std::min(1.0, static_cast<double>(done) / static_cast<double>(total_));
    const int filled = static_cast<int>(part * kBarWidth);
    const std::string bar = std::string(filled, '#') + std::string(kBarWidth - filled, '-');
    const double left = rate > 0 ? (total_ - std::min(done, total_)) / rate : 0;
    std::fprintf(stderr, "\r%s [%s] %3d%% %llu/%llu  %.0f/s  %s left\033[K", what_.c_str(), bar.c_str(),
                 static_cast<int>(part * 100), static_cast<unsigned long long>(done),
                 static_cast<unsigned long long>(total_), rate, Duration(left).c_str());
  }
  std::fflush(stderr);
  drawn_ = true;
}

IndexBuildProgress::IndexBuildProgress(size_t tags) {
  index_build.progress = std::make_unique<Progress>("index", tags * kIndexStepsPerTag);
  index_build.steps = 0;
  SetIndexProgress(IndexStep, kIndexStepsPerTag);
}

IndexBuildProgress::~IndexBuildProgress() {
  // The callback is detached before the bar it draws on is destroyed.
  SetIndexProgress(nullptr, 0);
  index_build.progress.reset();
}

}  // namespace sorvel::tool
