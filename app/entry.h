// The entry point's last line of defence: whatever failure reaches it is
// reported as one ERROR log line and the program ends with status 1.
#pragma once

#include <functional>

namespace Kovra {

// Runs body and returns its result. A Kexception or other std::exception, the
// bare text of a window failure, or the mesh loader's integer is caught,
// logged and turned into 1. The process-wide objects are still torn down in
// order afterwards, because main returns normally.
int guardedMain(const std::function<int()>& body);

} // namespace Kovra
