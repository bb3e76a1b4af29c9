// A one-line progress bar on the terminal: frames done of total, frames per
// second, time left. Off a terminal it prints a plain line now and then.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace Kovra::capture {

class Progress {
public:
    // started: when the work began (default: now), for the rate and the time left.
    Progress(int64_t total, std::FILE* stream,
             std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now());
    void update(int64_t done);
    void finish(int64_t done);

    // "[#####-----] 120/600 frames  14.2 fps  0:34 left", for tests and the bar.
    static std::string line(int64_t done, int64_t total, double fps, int width = 30);

    // Whether stream goes to a terminal that takes a carriage return.
    static bool isTerminal(std::FILE* stream);

private:
    int64_t total;
    std::FILE* stream;
    bool terminal;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point lastPrint;
};

} // namespace Kovra::capture
