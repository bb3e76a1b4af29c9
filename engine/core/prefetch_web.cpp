#include "engine/core/prefetch.h"

namespace Kovra {

// A browser's workers have no priorities to lower.
void lowerThreadPriority() {}

} // namespace Kovra
