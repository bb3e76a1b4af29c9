// Command line of the capture tool: what to render, how big, how fast, where to.
#pragma once

#include "app/command_line.h"
#include "app/entry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Kovra::capture {

// A point of the show: seconds, or music rows when written with an "r" suffix.
struct ShowTime {
    double value = 0.0;
    bool inRows = false;
    double seconds(double rowsPerSecond) const { return inRows ? value / rowsPerSecond : value; }
};

// The latest time an option takes, in seconds or rows: days past any show.
inline constexpr double kLatestTime = 1000000.0;

// Part `index` (from 0) of `count` equal parts of a span.
struct SegmentOf {
    int index = 0;
    int count = 1;
};

struct CaptureOptions {
    int width = 1280;
    int height = 720;
    int fps = 60;
    ShowTime from;
    std::optional<ShowTime> to;     // default: where the show ends itself
    std::string out = "tumblecrew.mp4"; // a .mp4 file, or a folder for numbered PNGs
    int stills = 0;                 // > 0: one contact-sheet PNG of that many frames instead
    std::vector<ShowTime> stillsAt; // or: one contact-sheet PNG of the frames at these times
    bool shareable = false;         // --encode share: a small MP4, slower to encode
    std::optional<SegmentOf> segment; // only this part of the span, to a lossless .mkv
    // A part's lossless coding: FFV1 (smallest) or Ut Video (a quarter of the
    // processor time to write and to read, a third larger).
    std::string lossless = "ffv1";
    std::vector<std::string> join;    // parts to join into out (nothing is rendered)
    int jobs = 0;                     // > 0: the span split over that many processes, joined
    // Seconds of frames drawn, not kept, before the first kept one so the
    // feedback holds what a run from the start holds; none: what the show
    // needs there; 0: a cold start.
    std::optional<double> warmup;
    bool help = false;
};

using Kovra::OptionError;

// Throws OptionError with a message fit for the user.
CaptureOptions parseCaptureOptions(const std::vector<std::string>& arguments);
std::string captureUsage();

// Whether the options ask for a contact sheet (--stills or --stills-at).
bool writesContactSheet(const CaptureOptions& options);

// --out - with --segment: the part's raw RGBA frames, top row first, to the
// standard output (what --jobs pipes into its encoder).
inline constexpr const char* kStandardOutput = "-";

// Whether out names a video file (.mp4) rather than a folder of PNGs.
bool writesVideo(const CaptureOptions& options);

// The options a process of --jobs gets: the caller's own arguments without
// --jobs, --out and --lossless, so every other choice (size, span, warm-up)
// goes along; lossless: the part's coding, none for a raw stream.
std::vector<std::string> argumentsForSegment(const std::vector<std::string>& arguments, SegmentOf segment,
                                             const std::string& out, const std::string& lossless = "");

// The installed command runs in the show's data folder and names the folder it
// was started from in this variable, so that the user's paths keep their meaning.
using Kovra::kCallerFolderVariable;

// path as it means from callerFolder; unchanged when callerFolder is empty (the
// tool was started directly) or path is absolute. Throws OptionError when
// callerFolder is not an absolute path.
std::string fromCallerFolder(const std::string& path, const std::string& callerFolder);

} // namespace Kovra::capture
