/*
 * Puts the calling thread one step below normal within its process's priority class.
 */
#include "engine/core/prefetch.h"

#include <windows.h>

namespace Kovra {

void lowerThreadPriority()
{
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

} // namespace Kovra
