// The display modes of the primary display, in the platform's order.
#pragma once

#include "app/setup_logic.h"

#include <vector>

// Empty when the display cannot be asked (no X server, no RandR).
std::vector<DisplayMode> primaryDisplayModes();
