/*
 * Drives one capture from the requested times to the finished output. FramePlan turns the span
 * into numbered frames; for each one the loop sets the music position, draws, requests a read-back
 * and passes the frame before it to the sink. The sink therefore runs one frame behind the
 * drawing, and the last frame is passed on after the loop, before finish() gives the output its
 * final name.
 */
#include "tools/capture/capture_run.h"

#include "app/frame_at.h"
#include "app/show_session.h"
#include "app/window.h"
#include "timeline/music.h"
#include "tools/capture/frame_plan.h"
#include "tools/capture/frame_reader.h"
#include "tools/capture/frame_sink.h"
#include "tools/capture/progress.h"

#include <chrono>
#include <cstdio>

namespace Kovra::capture {

namespace {

// Where a capture's time goes, for the closing summary.
class StageClock {
public:
    // Runs work and adds its wall time in seconds to total, so one stage can be summed over many
    // calls.
    template <typename Work>
    void time(double& total, Work&& work)
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    double render = 0.0, readBack = 0.0, encode = 0.0;
};

} // namespace

int runCapture(const CaptureOptions& options)
{
    ShowSession session({options.width, options.height, "Kovra capture", Screen::Hidden, MusicClock::Offline});
    Music& music = Music::instance();
    Window& window = Window::instance();

    // Music rows can only become seconds once this rate is known, which is why the options keep
    // times unconverted.
    const double rowsPerSecond = music.rowsPerSecond();
    const double from = options.from.seconds(rowsPerSecond);
    const double to = options.to ? options.to->seconds(rowsPerSecond) : session.endSeconds();
    const int64_t total = framesBetween(from, to, options.fps);
    if (total <= 0)
        throw CaptureError("nothing to capture: the span from " + std::to_string(from) + " s to " +
                           std::to_string(to) + " s is empty");
    const FramePlan plan(from, options.fps, total);

    // Empty when --stills was not given. The parser refuses both still options together, so the
    // assignment below never discards a chosen list.
    std::vector<int64_t> stills = FramePlan::stillFrames(options.stills, total);
    if (!options.stillsAt.empty()) {
        std::vector<double> seconds;
        for (const ShowTime& time : options.stillsAt)
            seconds.push_back(time.seconds(rowsPerSecond));
        try {
            stills = plan.framesAt(seconds);
        } catch (const std::out_of_range& error) {
            throw CaptureError(std::string("--stills-at: ") + error.what() + ", outside the captured span");
        }
    }
    // Made before the loop so that a missing ffmpeg or an occupied output folder is reported
    // before any frame is drawn.
    auto sink = makeSink(options, kSoundtrackPath, from, stills);
    FrameReader reader(options.width, options.height);
    Progress progress(total, stderr);
    Frame frame;
    StageClock clock;
    const auto start = std::chrono::steady_clock::now();
    // The reader hands out its oldest pending frame, so index must be the number of the frame
    // requested longest ago.
    auto passOn = [&](int64_t index) {
        bool got = false;
        clock.time(clock.readBack, [&] { got = reader.collect(frame); });
        if (got)
            clock.time(clock.encode, [&] { sink->write(index, frame); });
    };
    int64_t rendered = 0;
    for (; rendered < total; ++rendered) {
        const double seconds = plan.timeOf(rendered);
        music.setPosition(seconds);
        // With --to given, the show's own end is not consulted. Without it, the loop may stop
        // before total, so the code below counts with rendered.
        if (!options.to && session.ended())
            break;
        clock.time(clock.render, [&] { drawFrameAt(session.show(), seconds, plan.step()); });
        clock.time(clock.readBack, [&] { reader.request(); });
        // At frame 5, frame 5 has just been requested and frame 4 is collected. This keeps the
        // reader's two buffers from being overrun.
        if (rendered > 0)
            passOn(rendered - 1);
        window.pollEvents();
        progress.update(rendered + 1);
    }
    if (rendered > 0)
        passOn(rendered - 1);
    progress.finish(rendered);
    clock.time(clock.encode, [&] { sink->finish(); });

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Turns summed seconds into milliseconds per frame: 2 s over 100 frames is 2 * 1000 / 100 = 20
    // ms. Zero frames give 0 instead of a division by zero.
    const double perFrame = rendered > 0 ? 1000.0 / static_cast<double>(rendered) : 0.0;
    std::printf("Wrote %s: %lld frames of %dx%d at %d fps from %.3f s.\n", options.out.c_str(),
                static_cast<long long>(rendered), options.width, options.height, options.fps, from);
    // The renderer queues work that the read-back then waits for, so part of the
    // drawing shows up as read-back time.
    std::printf("%.1f frames a second; per frame: render %.1f ms, read-back %.1f ms, encode %.1f ms.\n",
                seconds > 0.0 ? static_cast<double>(rendered) / seconds : 0.0, clock.render * perFrame,
                clock.readBack * perFrame, clock.encode * perFrame);
    return 0;
}

} // namespace Kovra::capture
