// Where captured frames go: an MP4 through ffmpeg, a folder of numbered PNGs,
// or one contact sheet. Every sink writes under a temporary name and renames
// at finish(), so a failed capture never leaves something that looks complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Kovra::capture {

struct CaptureOptions;
struct PartInfo;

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

// A lossless part of a split capture at out (.mkv), tagged with what it is,
// coded as lossless says: ffv1 or utvideo (every RGBA pixel), or
// utvideo-yuv420p (the pixels in the video's colours, converted as the
// video's encoder converts them: lossless for the video, not for the frames).
std::unique_ptr<FrameSink> makePartSink(const std::string& out, const PartInfo& part, const std::string& lossless);

// The ways a part may be coded, for --lossless.
inline constexpr const char* kVideoColours = "utvideo-yuv420p";

// Raw RGBA frames, top row first, into output (from claimStandardOutput).
std::unique_ptr<FrameSink> makeStreamSink(std::intptr_t output);

// The soundtrack of a video: the file, cut from `from` for `seconds` (or to
// where the frames end).
struct Soundtrack {
    std::string path;
    double from = 0.0;
    std::optional<double> seconds;
};

// ffmpeg's arguments after a video input: the soundtrack as a second input,
// H.264 and AAC in an MP4 (small and slower to encode when shareable), the
// output path still to follow.
std::vector<std::string> videoOutput(const Soundtrack& sound, bool shareable);

// This process's standard output, taken for frames: returned as the
// platform's handle, while what the program prints from now on goes to the
// standard error, so that no line of text lands between two frames.
std::intptr_t claimStandardOutput();

// Every byte to handle, or CaptureError naming what stopped taking them.
void writeAll(std::intptr_t handle, const uint8_t* data, std::size_t size, const char* reader);

// A video (.mp4) whose raw RGBA frames other processes write into its
// encoder's input, one after the other: --jobs's video, fed by its first
// segment as it renders and then by the decoded later parts.
class PipedVideo {
public:
    // pixelFormat: ffmpeg's name of the raw frames' format (rgba, or yuv420p:
    // frames already in the video's colours, converted as the encoder would).
    PipedVideo(int width, int height, int fps, const std::string& pixelFormat, const std::string& out,
               const Soundtrack& sound, bool shareable);
    // Unless finished: ends the encoder and removes what it wrote.
    ~PipedVideo();
    PipedVideo(const PipedVideo&) = delete;
    PipedVideo& operator=(const PipedVideo&) = delete;

    // The encoder's input (EncoderPipe::inputHandle).
    std::intptr_t input() const;
    // Completes the video and moves it to its name; throws CaptureError.
    void finish();

private:
    std::unique_ptr<FrameSink> sink;
};

// The program found on PATH, or "" when there is none.
std::string findOnPath(const std::string& program);

// Whether this process may create files in folder.
bool canWriteInto(const std::string& folder);

// An encoder fed through a pipe into its standard input. It is started
// without a shell (arguments[0] is the program's path), so no path can turn
// into a command.
class EncoderPipe {
public:
    // Throws CaptureError when it cannot be started. output: where its
    // standard output goes (another pipe's input), else where this process's does.
    explicit EncoderPipe(const std::vector<std::string>& arguments,
                         std::optional<std::intptr_t> output = std::nullopt);
    // Unless finished: closes its input and waits for it to end.
    ~EncoderPipe();
    EncoderPipe(const EncoderPipe&) = delete;
    EncoderPipe& operator=(const EncoderPipe&) = delete;

    // Every byte, or CaptureError when the encoder stopped taking them.
    void write(const uint8_t* data, std::size_t size);
    // Closes its input, waits for it and returns its exit status (-1 when it
    // did not exit by itself).
    int finish();
    // The platform's handle of its input, for another process to write into
    // as its standard output (see ChildProcess); valid until finish().
    std::intptr_t inputHandle() const { return input; }

private:
    std::intptr_t process = -1; // the platform's process and pipe
    std::intptr_t input = -1;
};

} // namespace Kovra::capture
