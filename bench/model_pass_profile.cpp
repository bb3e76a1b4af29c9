// The model pass under callgrind: the same dozen frames as show_bench's table,
// with instructions counted only from the start of the model pass to the end
// of the particles (each step run to completion), so bench/model_pass_profile.sh
// can split the pass's work between the main thread (vertex shading, clipping,
// binning) and the rasterizer threads (coverage, fragment shading).
//   model_pass_profile SOURCE_DIR WIDTH HEIGHT   (under valgrind --tool=callgrind --collect-atstart=no)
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

namespace {

// The model pass's steps by name; null for the other steps of a frame.
const char* modelPassStep(Drovik::FrameStep step)
{
    switch (step) {
    case Drovik::FrameStep::Model: return "model";
    case Drovik::FrameStep::Background: return "background";
    case Drovik::FrameStep::Material: return "material";
    case Drovik::FrameStep::Particles: return "particles";
    default: return nullptr;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: model_pass_profile SOURCE_DIR WIDTH HEIGHT\n");
        return 2;
    }
    std::filesystem::current_path(argv[1]);
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    Kovra::ShowSession session({width, height, "Kovra profile", Kovra::Screen::Hidden, Kovra::MusicClock::Offline});
    const double length = Kovra::Music::instance().lengthSeconds();
    Drovik::Tumblecrew& show = session.show();
    constexpr int kFrames = 12;
    auto positionOf = [length](int i) { return 4.0 + (length - 8.0) * i / (kFrames - 1); };
    for (int i = 0; i < kFrames; ++i) // every shader variant compiled before counting
        Kovra::drawFrameAt(show, positionOf(i), 1.0 / 30.0);
    glFinish();
    Kovra::bench::CallgrindSteps collector(modelPassStep, "");
    show.setFrameProbe(&collector);
    for (int i = 0; i < kFrames; ++i)
        Kovra::drawFrameAt(show, positionOf(i), 1.0 / 30.0);
    show.setFrameProbe(nullptr);
    return 0;
}
