// The live build's jumps on the real show: the editor's row (paused and
// playing), a transport key and the loop going round each move the music, and
// the next frame the live build draws must be the picture a run from the start
// at 60 frames a second shows at that row; paused, the frames after it hold
// that picture. The run from the start is stood in for by a start a few
// seconds earlier with its own warm-up (the capture's moment test shows the
// two alike), its last frame drawn at the row the jump landed on.
//
//   live_jump_test SOURCE_DIR
#include "app/frame_at.h"
#include "app/frame_loop.h"
#include "app/live_frames.h"
#include "app/live_transport.h"
#include "app/show_session.h"
#include "app/window.h"
#include "tests/support/window_picture.h"
#include "timeline/music.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using Kovra::testing::Picture;
using Kovra::testing::psnr;

constexpr int kWidth = 160;
constexpr int kHeight = 90;
constexpr double kGoalDb = 50.0;
constexpr int64_t kLeadFrames = 180; // the stand-in run starts 3 s before

Picture readWindow()
{
    return Kovra::testing::readWindow(kWidth, kHeight);
}

std::string figure(double db)
{
    return std::isinf(db) ? "same" : std::to_string(db).substr(0, 5) + " dB";
}

// The picture at `seconds` (where a jump landed) after a run from an earlier start.
Picture playedThrough(Kovra::Scene& show, double seconds)
{
    constexpr int fps = Kovra::LiveFrames::kFps;
    const int64_t frame = Kovra::frameNearest(seconds, fps);
    const int64_t start = frame > kLeadFrames ? frame - kLeadFrames : 0;
    const Kovra::FrameGrid grid{fps};
    Kovra::enterMoment(show, grid, start, std::nullopt);
    for (int64_t k = start; k < frame; ++k)
        Kovra::drawFrameAt(show, grid.seconds(k), grid.step());
    Kovra::drawFrameAt(show, seconds, grid.step());
    return readWindow();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: live_jump_test SOURCE_DIR\n");
        return 2;
    }
    std::filesystem::current_path(argv[1]);
    Kovra::ShowSession session({kWidth, kHeight, "Kovra live jumps", Kovra::Screen::Hidden,
                                Kovra::MusicClock::Offline});
    Kovra::Music& music = Kovra::Music::instance();
    Kovra::Window& window = Kovra::Window::instance();
    Kovra::LiveTransport transport(music);
    Kovra::LiveFrames frames;
    const double rowsPerSecond = music.rowsPerSecond();

    // A few seconds of playing first, so that each jump leaves a show in motion.
    auto play = [&](int count) {
        for (int i = 0; i < count; ++i) {
            transport.beforeFrame(session.ended());
            frames.draw(session.show(), transport.takeJump(), transport.paused(), 1.0 / 60.0);
            music.setPosition(music.row() / rowsPerSecond + 1.0 / 60.0);
            window.pollEvents();
        }
    };

    struct Jump {
        const char* what;
        std::function<void()> move; // leaves the music where the jump lands
        bool paused;
    };
    const std::vector<Jump> jumps = {
        {"the editor's row while paused, into the breakdown", [&] { transport.editorSetsRow(2200); }, true},
        {"the editor's row while playing, back into the build", [&] { transport.editorSetsRow(700); }, false},
        {"Ctrl+Right, a phrase on, into the drop", [&] { transport.keyPressed(GLFW_KEY_RIGHT, GLFW_MOD_CONTROL, false); },
         false},
        {"the loop going round to its phrase's start",
         [&] {
             transport.editorSetsRow(1530);
             transport.takeJump();
             transport.keyPressed(GLFW_KEY_L, 0, false); // loops 1024 .. 1535
             // Played past the phrase's end: the loop takes the music back.
             music.setPosition(1536.5 / rowsPerSecond);
             transport.beforeFrame(false);
             transport.keyPressed(GLFW_KEY_L, 0, false);
         },
         false},
        {"Home while paused", [&] { transport.keyPressed(GLFW_KEY_HOME, 0, false); }, true},
    };

    bool failed = false;
    double lowest = std::numeric_limits<double>::infinity();
    for (const Jump& jump : jumps) {
        transport.editorPauses(false);
        play(90);
        transport.editorPauses(jump.paused);
        jump.move();
        const double landed = music.row() / rowsPerSecond;
        std::optional<double> moved = transport.takeJump();
        if (!moved) {
            std::printf("%s: the transport told no jump\n", jump.what);
            failed = true;
            continue;
        }
        frames.draw(session.show(), moved, transport.paused(), 1.0 / 60.0);
        std::vector<Picture> shown{readWindow()};
        // Paused, the picture holds over the frames that follow.
        if (jump.paused)
            for (int i = 0; i < 3; ++i) {
                frames.draw(session.show(), std::nullopt, true, 1.0 / 60.0);
                shown.push_back(readWindow());
            }
        const Picture expected = playedThrough(session.show(), landed);
        std::string figures;
        double worst = std::numeric_limits<double>::infinity();
        for (const Picture& picture : shown) {
            const double db = psnr(picture, expected);
            figures += " " + figure(db);
            worst = std::min(worst, db);
        }
        std::printf("%s (row %.1f): PSNR against playing through:%s\n", jump.what, landed * rowsPerSecond,
                    figures.c_str());
        std::fflush(stdout);
        lowest = std::min(lowest, worst);
        failed = failed || worst < kGoalDb;
    }
    std::printf("lowest PSNR after a jump: %s\n", figure(lowest).c_str());
    return failed ? 1 : 0;
}
