#include "app/startup.h"

namespace Kovra {

// A browser's memory for the program only grows, and its pages cost no faults
// worth avoiding: nothing to ready and nothing to give back.
void settleStartUpHeap() {}

void holdWindowLibraries() {}

void endStartUp() {}

} // namespace Kovra
