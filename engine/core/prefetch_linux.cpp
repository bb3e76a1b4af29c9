/*
 * Sets the calling thread's nice value to 10; on Linux the other threads keep theirs.
 */
#include "engine/core/prefetch.h"

#include <sys/resource.h>
#include <unistd.h>

namespace Kovra {

void lowerThreadPriority()
{
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
}

} // namespace Kovra
