// Command line of tumblecrew-live: the window's size and where the editor listens.
#pragma once

#include "app/command_line.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Kovra {

struct LiveOptions {
    int width = 1280;
    int height = 720;
    std::string host = "127.0.0.1";
    uint16_t port = 1338;
    bool help = false;
};

// Throws OptionError with a message fit for the user.
LiveOptions parseLiveOptions(const std::vector<std::string>& arguments);
std::string liveUsage();

} // namespace Kovra
