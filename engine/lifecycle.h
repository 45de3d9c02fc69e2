// lifecycle: the one start-up and the one shutdown of the library's modules.
// StartSorvel runs each module's start-up code once, in the library's fixed order; a program's main
// calls it, and the first engine call does when nobody has. ShutdownSorvel runs the shutdown code in
// reverse order, once, also when a halting report ends the process.
#pragma once

namespace sorvel {

void StartSorvel();
void ShutdownSorvel();
bool SorvelStarted();

// Layers above the core (datasets, forms) add their own shutdown step; steps run last-added first,
// before the core's modules shut down.
void AddShutdownStep(void (*step)());

inline void EnsureStarted() {
  if (!SorvelStarted()) StartSorvel();
}

}  // namespace sorvel
