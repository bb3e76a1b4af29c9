#include "app/startup.h"

namespace Kovra {

// The start-up heap is tuned through glibc's allocator switches; the Windows
// heap has none of them, and its large pages need a privilege ordinary users
// lack: it is left as it is.
void settleStartUpHeap() {}

void endStartUp() {}

} // namespace Kovra
