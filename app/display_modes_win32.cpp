#include "app/display_modes.h"

#include <windows.h>

std::vector<DisplayMode> primaryDisplayModes()
{
    // By index until the system has no more: one entry per size, depth and
    // refresh rate, in the system's order.
    std::vector<DisplayMode> modes;
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    for (DWORD index = 0; EnumDisplaySettingsW(nullptr, index, &mode); ++index)
        modes.push_back({mode.dmPelsWidth, mode.dmPelsHeight, mode.dmBitsPerPel});
    return modes;
}
