#include "web/still.h"

#include "app/frame_at.h"
#include "app/show_session.h"
#include "engine/core/exceptions.h"
#include "timeline/music.h"
#include "tools/capture/capture_options.h"
#include "tools/capture/frame_plan.h"

#include <stdexcept>

namespace Kovra::web {

namespace {

// A link may ask for any span, and the page draws it before it answers: a
// minute of frames at 60 a second is the most a still draws (a later start
// or fewer frames a second for more).
constexpr int64_t kMostStillFrames = 3600;
// The largest size the page offers: larger canvases cost the browser's GPU
// process more than it may give, and it takes the context away.
constexpr int64_t kMostStillPixels = 3840 * 2160;

} // namespace

int renderStill(const std::string& at, const std::string& from, const std::string& fps, const std::string& size)
{
    // The capture tool's own reading of its options, so both take the same texts.
    // Without a start, the span is the still's own frame: its warm-up alone is drawn before it.
    const capture::CaptureOptions options = capture::parseCaptureOptions(
        {"--from", from.empty() ? at : from, "--fps", fps, "--stills-at", at, "--size", size, "--out", "still.png"});

    if (int64_t(options.width) * options.height > kMostStillPixels)
        throw Kexception("still: " + size + " is larger than a still of the page may be (3840x2160, or as many pixels)");

    ShowSession session({options.width, options.height, "Tumblecrew", Screen::Windowed, MusicClock::Offline});
    Music& music = Music::instance();
    const double rowsPerSecond = music.rowsPerSecond();
    const double start = options.from.seconds(rowsPerSecond);
    const int64_t total = capture::framesBetween(start, session.endSeconds(), options.fps);
    const capture::FramePlan plan(start, options.fps, total);
    int64_t wanted = 0;
    try {
        wanted = plan.framesAt({options.stillsAt.front().seconds(rowsPerSecond)}).front();
    } catch (const std::out_of_range& error) {
        throw Kexception(std::string("still: ") + error.what() + ", outside the show");
    }
    if (session.ended())
        throw Kexception("still: the show has ended before " + at);
    if (wanted + 1 > kMostStillFrames)
        throw Kexception("still: " + at + " from " + (from.empty() ? at : from) + " at " + fps + " fps is " +
                         std::to_string(wanted + 1) + " frames to draw; a still draws at most " +
                         std::to_string(kMostStillFrames) + " (a later from, or a lower fps)");
    const int64_t first = frameNearest(start, options.fps);
    enterMoment(session.show(), FrameGrid{options.fps, start, first}, first, std::nullopt);
    for (int64_t frame = 0; frame <= wanted; ++frame) {
        const double seconds = plan.timeOf(frame);
        music.setPosition(seconds);
        if (session.ended())
            throw Kexception("still: the show has ended before " + at);
        drawFrameAt(session.show(), seconds, plan.step());
    }
    return 0;
}

} // namespace Kovra::web
