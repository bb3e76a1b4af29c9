// Starting anywhere draws what the show draws there: one run of the real show
// from its start keeps a few frames at moments spread over every section,
// then the same process enters each of those moments (in an order that jumps
// back and forth, so nothing a previous start left may count) and draws the
// frames again. Each is compared with the run from the start; every figure is
// printed and any under 50 dB PSNR fails. The breakdown, whose smudged
// trails carry their history the longest, is entered at its start, its middle
// and its end.
//
//   moment_test SOURCE_DIR [WxH] [FPS]   (default 160x90 at 30)
#include "app/frame_at.h"
#include "app/show_session.h"
#include "app/window.h"
#include "tests/support/window_picture.h"
#include "timeline/music.h"

#include <GL/glew.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

using Kovra::testing::Picture;
using Kovra::testing::psnr;
using Kovra::testing::readWindow;

constexpr double kGoalDb = 50.0;
constexpr int64_t kFramesEach = 6;

// Rows of the show, one or more in each phrase of 512.
constexpr double kRows[] = {
    300,                  // intro: smudged from its start
    700,  1300, 1800,     // build, drop1, glitch
    2060, 2300, 2545,     // the breakdown: just in, the middle, the last beat
    2600,                 // build2, a second after the smudge stops
    3100, 3900,           // drop2, variation (prism trails)
    4300, 4760,           // outro and tail: smudged again, to the end
};

void save(const std::string& path, const Picture& picture, int width, int height)
{
    // Bottom row first, as GL reads it.
    stbi_flip_vertically_on_write(1);
    stbi_write_png(path.c_str(), width, height, 3, picture.data(), width * 3);
}

} // namespace

int main(int argc, char** argv)
{
    int width = 160;
    int height = 90;
    int fps = 30;
    if (argc < 2 || (argc > 2 && std::sscanf(argv[2], "%dx%d", &width, &height) != 2) ||
        (argc > 3 && std::sscanf(argv[3], "%d", &fps) != 1)) {
        std::fprintf(stderr, "usage: moment_test SOURCE_DIR [WxH] [FPS]\n");
        return 2;
    }
    std::filesystem::current_path(argv[1]);
    Kovra::ShowSession session({width, height, "Kovra moments", Kovra::Screen::Hidden, Kovra::MusicClock::Offline});
    Kovra::Window& window = Kovra::Window::instance();
    const double rowsPerSecond = Kovra::Music::instance().rowsPerSecond();
    const double step = 1.0 / fps;

    std::vector<int64_t> moments;
    for (double row : kRows)
        moments.push_back(Kovra::frameNearest(row / rowsPerSecond, fps));
    const int64_t last = *std::max_element(moments.begin(), moments.end()) + kFramesEach;

    // The run from the start, keeping the frames the moments draw again.
    std::map<int64_t, Picture> fromStart;
    for (int64_t frame = 0; frame < last; ++frame) {
        Kovra::drawFrameAt(session.show(), Kovra::frameSeconds(frame, fps), step);
        for (int64_t moment : moments)
            if (frame >= moment && frame < moment + kFramesEach)
                fromStart[frame] = readWindow(width, height);
        window.pollEvents();
    }

    // Every other moment from the end, then the rest from the start: later
    // and earlier jumps both.
    std::vector<int64_t> order;
    for (std::size_t i = moments.size(); i-- > 0;)
        if (i % 2 == 1)
            order.push_back(moments[i]);
    for (std::size_t i = 0; i < moments.size(); ++i)
        if (i % 2 == 0)
            order.push_back(moments[i]);

    double lowest = std::numeric_limits<double>::infinity();
    bool failed = false;
    for (int64_t moment : order) {
        const int64_t warmup = Kovra::enterMoment(session.show(), Kovra::FrameGrid{fps}, moment, std::nullopt);
        std::string figures;
        double worst = std::numeric_limits<double>::infinity();
        for (int64_t frame = moment; frame < moment + kFramesEach; ++frame) {
            Kovra::drawFrameAt(session.show(), Kovra::frameSeconds(frame, fps), step);
            const Picture picture = readWindow(width, height);
            const double figure = psnr(picture, fromStart.at(frame));
            figures += std::isinf(figure) ? " same" : " " + std::to_string(figure).substr(0, 5);
            if (figure < worst && figure < kGoalDb) {
                const std::string stem = (std::filesystem::temp_directory_path() /
                                          ("kovra-moment-" + std::to_string(frame))).string();
                save(stem + "-entered.png", picture, width, height);
                save(stem + "-from-start.png", fromStart.at(frame), width, height);
            }
            worst = std::min(worst, figure);
            window.pollEvents();
        }
        lowest = std::min(lowest, worst);
        std::printf("row %6.1f (frame %lld, %lld warm-up frames): PSNR dB%s%s\n",
                    static_cast<double>(moment) / fps * rowsPerSecond, static_cast<long long>(moment),
                    static_cast<long long>(warmup), figures.c_str(), worst < kGoalDb ? "  UNDER 50 dB" : "");
        std::fflush(stdout);
        failed = failed || worst < kGoalDb;
    }
    std::printf("lowest PSNR over %zu moments at %dx%d, %d fps: %s\n", moments.size(), width, height, fps,
                std::isinf(lowest) ? "identical" : (std::to_string(lowest) + " dB").c_str());
    return failed ? 1 : 0;
}
