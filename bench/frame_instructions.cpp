// Whole frames under callgrind: the same dozen positions as show_bench's
// table, with instructions counted only while a frame is drawn (each step run
// to completion, one dump per step), so bench/frame_instructions.sh can give
// a frame's instructions and each step's share. With LP_NUM_THREADS=0 the
// rasterizer runs on the calling thread and the count is the frame's whole
// work, the same from run to run on a loaded machine.
//   frame_instructions SOURCE_DIR WIDTH HEIGHT [FRAMES]
//   (under valgrind --tool=callgrind --collect-atstart=no --instr-atstart=no)
#include "app/frame_at.h"
#include "app/show_session.h"
#include "bench/callgrind_steps.h"
#include "show/show.h"
#include "timeline/music.h"

#include <GL/glew.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: frame_instructions SOURCE_DIR WIDTH HEIGHT [FRAMES]\n");
        return 2;
    }
    std::filesystem::current_path(argv[1]);
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    const int frames = argc == 5 ? std::atoi(argv[4]) : 12;
    if (width <= 0 || height <= 0 || frames <= 0) {
        std::fprintf(stderr, "frame_instructions: WIDTH, HEIGHT and FRAMES must be positive\n");
        return 2;
    }
    Kovra::ShowSession session({width, height, "Kovra profile", Kovra::Screen::Hidden, Kovra::MusicClock::Offline});
    const double length = Kovra::Music::instance().lengthSeconds();
    Drovik::Tumblecrew& show = session.show();
    auto positionOf = [&](int i) { return 4.0 + (length - 8.0) * i / (frames > 1 ? frames - 1 : 1); };
    for (int i = 0; i < frames; ++i) // the driver's code for every state generated before counting
        Kovra::drawFrameAt(show, positionOf(i), 1.0 / 30.0);
    glFinish();
    // Instrumented from here on only (--instr-atstart=no): the start-up and
    // the warm-up run several times faster.
    CALLGRIND_START_INSTRUMENTATION;
    // Every step counted, from the frame's first to its end.
    Kovra::bench::CallgrindSteps collector(Drovik::stepName, "step ");
    show.setFrameProbe(&collector);
    for (int i = 0; i < frames; ++i)
        Kovra::drawFrameAt(show, positionOf(i), 1.0 / 30.0);
    show.setFrameProbe(nullptr);
    return 0;
}
