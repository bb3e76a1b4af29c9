#include "tools/capture/capture_run.h"

#include "app/frame_at.h"
#include "app/show_session.h"
#include "app/window.h"
#include "timeline/music.h"
#include "tools/capture/frame_costs.h"
#include "tools/capture/frame_plan.h"
#include "tools/capture/frame_reader.h"
#include "tools/capture/frame_sink.h"
#include "tools/capture/frame_writer.h"
#include "tools/capture/progress.h"
#include "tools/capture/stop_signals.h"
#include "tools/capture/segment.h"

#include <algorithm>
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
    // Frames to the standard output: taken before anything is printed, so
    // that every line of text goes to the standard error instead.
    const bool streams = options.segment && options.out == kStandardOutput;
    const std::intptr_t stream = streams ? claimStandardOutput() : -1;
    ShowSession session({options.width, options.height, "Kovra capture", Screen::Hidden, MusicClock::Offline});
    Music& music = Music::instance();
    Window& window = Window::instance();

    const double rowsPerSecond = music.rowsPerSecond();
    const double from = options.from.seconds(rowsPerSecond);
    const double to = options.to ? options.to->seconds(rowsPerSecond) : session.endSeconds();
    // Past the soundtrack there is no show to draw: refused before a frame is.
    if (options.to && to > music.lengthSeconds() + 1.0 / options.fps)
        throw CaptureError("--to " + std::to_string(to) + " s is after the soundtrack's end at " +
                           std::to_string(music.lengthSeconds()) + " s");
    const int64_t total = framesBetween(from, to, options.fps);
    if (total <= 0)
        throw CaptureError("nothing to capture: the span from " + std::to_string(from) + " s to " +
                           std::to_string(to) + " s is empty");
    const FramePlan plan(from, options.fps, total);
    // The span's frame i is the show's frame firstInShow + i: its clocks are
    // those of a run from the start at this rate, wherever the span (or the
    // segment) begins.
    const int64_t firstInShow = frameNearest(from, options.fps);
    // A segment renders its own frames of the span, each at the time the
    // whole span's plan gives it: frame numbers carry over, times are not
    // worked out again from a rounded start.
    FrameRange range{0, total};
    if (options.segment) {
        // Cut where the parts cost alike, warm-ups included, so that parts
        // rendered side by side end together; the table being the same
        // everywhere, so are the cuts.
        const FrameCosts costs = FrameCosts::load(kFrameCostsPath);
        range = costs.uniform() || options.segment->count == 1
                    ? segmentFrames(total, *options.segment)
                    : segmentFrames(spanWork(costs, from, options.fps, total,
                                             [&](int64_t i) {
                                                 return warmupFrames(session.show(), firstInShow + i, options.fps,
                                                                     options.warmup);
                                             }),
                                    *options.segment);
        if (range.count == 0)
            throw CaptureError("the span has only " + std::to_string(total) + " frames, too few for " +
                               std::to_string(options.segment->count) + " parts");
    }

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
    std::unique_ptr<FrameSink> sink =
        streams         ? makeStreamSink(stream)
        : options.segment ? makePartSink(options.out, PartInfo{from, total, options.fps, options.width, options.height,
                                                             *options.segment, range},
                                       options.lossless)
                        : makeSink(options, kSoundtrackPath, from, stills);
    // Two frames may wait for the writer: enough to ride out a slow write,
    // few enough at 4K (33 MB a frame).
    FrameWriter writer(std::move(sink), 2);
    FrameReader reader(options.width, options.height);
    const int64_t warmup = warmupFrames(session.show(), firstInShow + range.first, options.fps, options.warmup);
    Progress progress(warmup + range.count, stderr);
    StopSignals signals;
    const auto stopIfAsked = [] {
        if (StopSignals::asked())
            throw CaptureError("stopped before the last frame: nothing was written");
    };
    StageClock clock;
    const auto start = std::chrono::steady_clock::now();
    clock.time(clock.render, [&] {
        // The warm-up on the span's own grid: a segment's warm-up frames are
        // the frames the segment before it drew.
        enterMoment(session.show(), FrameGrid{options.fps, from, firstInShow}, firstInShow + range.first,
                    options.warmup,
                    [](int64_t done, int64_t, void* bar) {
                        if (StopSignals::asked())
                            throw CaptureError("stopped in the warm-up: nothing was written");
                        static_cast<Progress*>(bar)->update(done);
                    },
                    &progress);
    });
    auto passOn = [&](int64_t index) {
        Frame* frame = nullptr;
        clock.time(clock.encode, [&] { frame = &writer.next(); });
        bool got = false;
        clock.time(clock.readBack, [&] { got = reader.collect(*frame); });
        if (got)
            writer.submit(index, true);
    };
    int64_t rendered = 0;
    for (; rendered < range.count; ++rendered) {
        stopIfAsked();
        const double seconds = plan.timeOf(range.first + rendered);
        music.setPosition(seconds);
        if (!options.to && !options.segment && session.ended())
            break;
        clock.time(clock.render, [&] { drawFrameAt(session.show(), seconds, plan.step()); });
        clock.time(clock.readBack, [&] { reader.request(); });
        if (rendered > 0)
            passOn(range.first + rendered - 1);
        window.pollEvents();
        progress.update(warmup + rendered + 1);
    }
    if (rendered > 0)
        passOn(range.first + rendered - 1);
    progress.finish(warmup + rendered);
    clock.time(clock.encode, [&] { writer.finish(); });

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double perFrame = rendered > 0 ? 1000.0 / static_cast<double>(rendered) : 0.0;
    if (options.segment)
        std::printf("Wrote %s: segment %d/%d, frames %lld to %lld of %lld, %dx%d at %d fps from %.3f s "
                    "(after %lld warm-up frames).\n",
                    options.out.c_str(), options.segment->index, options.segment->count,
                    static_cast<long long>(range.first), static_cast<long long>(range.first + rendered - 1),
                    static_cast<long long>(total), options.width, options.height, options.fps, from,
                    static_cast<long long>(warmup));
    else
        std::printf("Wrote %s: %lld frames of %dx%d at %d fps from %.3f s (after %lld warm-up frames).\n",
                    options.out.c_str(), static_cast<long long>(rendered), options.width, options.height,
                    options.fps, from, static_cast<long long>(warmup));
    // The renderer queues work that the read-back then waits for, so part of the
    // drawing shows up as read-back time. The writer turns frames upright and
    // encodes on its own thread: what is left here is the wait for it.
    std::printf("%.1f frames a second; per frame: render %.1f ms, read-back %.1f ms, waiting for the writer %.1f ms.\n",
                seconds > 0.0 ? static_cast<double>(rendered) / seconds : 0.0, clock.render * perFrame,
                clock.readBack * perFrame, clock.encode * perFrame);
    return 0;
}

} // namespace Kovra::capture
