// Soak: the whole show rendered in one process, frame after frame at 60 frames
// a second of music time, while its resident memory is sampled. Memory that
// grows with the frames is a leak the length of one capture hides.
//
//   show_soak [WxH]   (default 320x180)
//
// Prints the resident memory as it goes and its growth from the end of the
// first second to the last frame; exits 1 when that growth reaches 1 MiB.
#include "app/frame_at.h"
#include "app/show_session.h"
#include "app/window.h"
#include "timeline/music.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

constexpr int kFps = 60;
constexpr long kAllowedGrowthKiB = 1024;

long residentKiB()
{
    long pages = 0;
    long resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace

int main(int argc, char** argv)
{
    int width = 320;
    int height = 180;
    if (argc > 2 || (argc == 2 && std::sscanf(argv[1], "%dx%d", &width, &height) != 2)) {
        std::fprintf(stderr, "usage: show_soak [WIDTHxHEIGHT]\n");
        return 2;
    }
    std::filesystem::current_path(KOVRA_SOURCE_DIR);
    Kovra::ShowSession session({width, height, "Kovra soak", Kovra::Screen::Hidden, Kovra::MusicClock::Offline});
    Kovra::Window& window = Kovra::Window::instance();
    const long frames = std::lround(std::ceil(session.endSeconds() * kFps));
    // The soundtrack decodes itself while it is read; the spectrum at its end
    // waits for all of it, so that its memory is in the baseline.
    std::array<float, 512> spectrum{};
    Kovra::Music::instance().setPosition(Kovra::Music::instance().lengthSeconds());
    Kovra::Music::instance().getFFT(spectrum.data());
    std::printf("soak: %ld frames at %d x %d, %d a second of music\n", frames, width, height, kFps);

    long baseline = 0;
    long peak = 0;
    for (long frame = 0; frame < frames; ++frame) {
        Kovra::drawFrameAt(session.show(), double(frame) / kFps, 1.0 / kFps);
        window.swapBuffers();
        window.pollEvents();
        // The first second builds what the driver keeps (shader variants, caches).
        if (frame == kFps - 1)
            baseline = residentKiB();
        if (frame % (10 * kFps) == 0 || frame == frames - 1) {
            const long now = residentKiB();
            peak = std::max(peak, now);
            std::printf("  frame %5ld (%5.1f s): %ld KiB resident\n", frame, double(frame) / kFps, now);
            std::fflush(stdout);
        }
    }
    const long growth = residentKiB() - baseline;
    std::printf("soak: resident memory grew by %ld KiB over %ld frames (peak %ld KiB); allowed: under %ld KiB\n",
                growth, frames - kFps, peak, kAllowedGrowthKiB);
    return growth < kAllowedGrowthKiB ? 0 : 1;
}
