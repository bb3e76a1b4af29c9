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

// The folder the user started a program from, where paths on its command line
// lead, goes along in this variable when the program runs elsewhere.
inline constexpr const char* kCallerFolderVariable = "KOVRA_CALLER_DIR";

// The first call of every program that reads ./data: makes the folder of the
// program's data the working folder. On Linux the launchers do that before
// the program starts, so nothing is left to do; a Windows program moves to
// its own folder, wherever it was unpacked, and sets kCallerFolderVariable to
// the folder it was started from (unless it is already set).
void enterDataFolder();

} // namespace Kovra
