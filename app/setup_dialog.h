// The setup dialog: the program's only configuration. It reads its starting
// values from a SetupOptions record and, when confirmed, writes the choice back.
#pragma once

#include <cstdint>

struct SetupOptions {
    int32_t width = 1280;
    int32_t height = 720;
    int32_t bitsPerPixel = 32;
    int32_t windowed = 0; // 1: a window; anything else: fullscreen
    int32_t optionA = 1;
    int32_t optionB = 0;
    int32_t windowedOption = 0;
    void* moduleHandle = nullptr; // no meaning on this platform; kept for the record's shape
};

// Shows the dialog modally. 1: "Demo" (start), 0: "Die" or dismissed, -1: no dialog could be shown.
int showSetupDialog(SetupOptions& options);
