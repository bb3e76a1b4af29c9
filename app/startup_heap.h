// The heap during start-up: readied for its bulk of fresh memory by
// startEngine, set back by endStartUp (startup.h). How, if at all, is the
// platform's.
#pragma once

namespace Kovra {

void settleStartUpHeap();

} // namespace Kovra
