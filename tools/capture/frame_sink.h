// Where captured frames go: an MP4 through ffmpeg, a folder of numbered PNGs,
// or one contact sheet. Every sink writes under a temporary name and renames
// at finish(), so a failed capture never leaves something that looks complete.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Kovra::capture {

struct CaptureOptions;

class CaptureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One frame: width x height RGBA pixels, top row first.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual void write(int64_t index, const Frame& frame) = 0;
    // Completes the output and moves it to its final name.
    virtual void finish() = 0;
};

// The sink the options ask for. soundtrack: the MP3 muxed into a video,
// trimmed to [fromSeconds, fromSeconds + frames / fps).
std::unique_ptr<FrameSink> makeSink(const CaptureOptions& options, const std::string& soundtrack, double fromSeconds,
                                    const std::vector<int64_t>& stills);

// The program found on PATH, or "" when there is none.
std::string findOnPath(const std::string& program);

} // namespace Kovra::capture
