#include "web/still.h"

#include "app/frame_at.h"
#include "app/show_session.h"
#include "engine/core/exceptions.h"
#include "timeline/music.h"
#include "tools/capture/capture_options.h"
#include "tools/capture/frame_plan.h"

#include <stdexcept>

namespace Kovra::web {

int renderStill(const std::string& at, const std::string& from, const std::string& fps, const std::string& size)
{
    // The capture tool's own reading of its options, so both take the same texts.
    // Without a start, the span is the still's own frame: its warm-up alone is drawn before it.
    const capture::CaptureOptions options = capture::parseCaptureOptions(
        {"--from", from.empty() ? at : from, "--fps", fps, "--stills-at", at, "--size", size, "--out", "still.png"});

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
