#include "tools/capture/capture_run.h"

#include "app/frame_loop.h"
#include "app/window.h"
#include "engine/buffer.h"
#include "show/show.h"
#include "timeline/music.h"
#include "timeline/sync.h"
#include "tools/capture/frame_plan.h"
#include "tools/capture/frame_reader.h"
#include "tools/capture/frame_sink.h"
#include "tools/capture/progress.h"

#include <GL/glew.h>

#include <cstdio>

namespace Kovra::capture {

namespace {

const char* const kSoundtrack = "./data/morvane-alt3b.mp3";
constexpr double kTempo = 261.0;

// Where the show ends itself: the first quarter row at which "e" rounds to 42,
// or the end of the music when it never does.
double showEndSeconds(const SyncTrack& end, const Music& music)
{
    const SyncTrackData& track = end.data();
    const int lastRow = track.keys.empty() ? 0 : track.keys.back().row;
    for (long quarter = 0; quarter <= 4L * (lastRow + 1); ++quarter) {
        const double row = quarter / 4.0;
        if (isEndOfShow(evaluateTrack(track, row)))
            return row / music.rowsPerSecond();
    }
    return music.lengthSeconds();
}

} // namespace

int runCapture(const CaptureOptions& options)
{
    Window& window = Window::instance();
    window.openHidden(options.width, options.height, "Kovra capture");
    window.initGlew();
    VertexArray::instance().bind();
    SyncDevice::instance();
    Music& music = Music::instance();
    music.loadOffline(kSoundtrack, kTempo);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);

    Drovik::Tumblecrew show;
    SyncTrack end("e");

    const double rowsPerSecond = music.rowsPerSecond();
    const double from = options.from.seconds(rowsPerSecond);
    const double to = options.to ? options.to->seconds(rowsPerSecond) : showEndSeconds(end, music);
    const int64_t total = framesBetween(from, to, options.fps);
    if (total <= 0)
        throw CaptureError("nothing to capture: the span from " + std::to_string(from) + " s to " +
                           std::to_string(to) + " s is empty");
    const FramePlan plan(from, options.fps, total);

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
    auto sink = makeSink(options, kSoundtrack, from, stills);
    FrameReader reader(options.width, options.height);
    Progress progress(total, stderr);
    Frame frame;
    int64_t rendered = 0;
    for (; rendered < total; ++rendered) {
        music.setPosition(plan.timeOf(rendered));
        if (!options.to && isEndOfShow(end.value()))
            break;
        drawFrame(show, plan.step());
        reader.request();
        if (rendered > 0 && reader.collect(frame))
            sink->write(rendered - 1, frame);
        window.pollEvents();
        progress.update(rendered + 1);
    }
    if (rendered > 0 && reader.collect(frame))
        sink->write(rendered - 1, frame);
    progress.finish(rendered);
    sink->finish();
    std::printf("Wrote %s: %lld frames of %dx%d at %d fps from %.3f s.\n", options.out.c_str(),
                static_cast<long long>(rendered), options.width, options.height, options.fps, from);
    return 0;
}

} // namespace Kovra::capture
