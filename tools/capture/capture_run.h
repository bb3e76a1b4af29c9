// Renders the show offline with the caller-set music clock and hands every
// frame to the sink the options ask for.
#pragma once

#include "tools/capture/capture_options.h"

namespace Kovra::capture {

// Run from the folder that holds data/. Throws on failure; returns 0.
int runCapture(const CaptureOptions& options);

} // namespace Kovra::capture
