// lifecycle: the module table and its order.
#include "engine/lifecycle.h"

#include <cstdlib>
#include <vector>

#include "dates/TimeDate.h"
#include "engine/SvUtils.h"
#include "engine/dbf4.h"
#include "expr/SvParser.h"
#include "index/svndx.h"
#include "memo/Memo.h"

namespace sorvel {
namespace {

struct Module {
  const char* name;
  void (*start)();
  void (*shutdown)();  // may be empty
};

// The core's modules in the order they start; they shut down in reverse.
// Each row names the module's own start-up and shutdown functions.
const Module kModules[] = {
    {"svcommon", nullptr, nullptr},
    {"TimeDate", InitDateSettings, nullptr},
    {"SvUtils", nullptr, ShutdownUtils},
    {"dbf4", StartDbf4, ShutdownDbf4},
    {"SvParser", StartSvParser, ShutdownSvParser},
    {"Memo", StartMemo, nullptr},
    {"svndx", IndexInit, ShutdownIndex},
};

enum class Phase { kNotStarted, kRunning, kShutDown };
Phase phase = Phase::kNotStarted;
std::vector<void (*)()> shutdown_steps;

void ShutdownAtExit() { ShutdownSorvel(); }

}  // namespace

bool SorvelStarted() { return phase != Phase::kNotStarted; }

void StartSorvel() {
  if (phase != Phase::kNotStarted) return;
  phase = Phase::kRunning;
  for (const Module& module : kModules) {
    if (module.start) module.start();
  }
  std::atexit(ShutdownAtExit);
}

void AddShutdownStep(void (*step)()) { shutdown_steps.push_back(step); }

void ShutdownSorvel() {
  if (phase != Phase::kRunning) return;
  phase = Phase::kShutDown;
  for (auto step = shutdown_steps.rbegin(); step != shutdown_steps.rend(); ++step) (*step)();
  for (auto module = std::rbegin(kModules); module != std::rend(kModules); ++module) {
    if (module->shutdown) module->shutdown();
  }
}

}  // namespace sorvel
