// Where start-up time goes: each piece of the show's start-up on its own, one
// after the other, with its wall time and the CPU time of every thread of the
// process (the GL driver has threads of its own). Then the show built whole and
// its first frame. The pieces run once each, in start-up order, so the file
// cache is warm for what comes later; the show's own build runs last of all.
#include "app/frame_at.h"
#include "app/startup.h"
#include "engine/buffer.h"
#include "engine/mesh.h"
#include "engine/shader.h"
#include "engine/texture.h"
#include "show/show.h"
#include "timeline/mp3_decoder.h"
#include "timeline/music.h"

#include <GL/glew.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double totalWall = 0.0;

void timed(const char* what, const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    const double cpu = processCpuSeconds();
    work();
    glFinish();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    totalWall += wall;
    std::printf("  %-44s %8.1f %8.1f\n", what, wall * 1e3, (processCpuSeconds() - cpu) * 1e3);
}

} // namespace

int main()
{
    std::filesystem::current_path(KOVRA_SOURCE_DIR);
    std::printf("Start-up, piece by piece (ms):\n  %-44s %8s %8s\n", "piece", "wall", "cpu");
    timed("window, GL, vertex array, sync device", [] {
        Kovra::startEngine({640, 360, "Kovra start-up bench", Kovra::Screen::Hidden, Kovra::MusicClock::Silent});
    });
    // What start-up waits for: the file known to hold sound; the rest decodes
    // while the show is built and played.
    timed("soundtrack opened (index, first second)", [] {
        std::string reason;
        const auto decoding = Kovra::Mp3Decoding::open(Kovra::kSoundtrackPath, reason);
    });
    timed("soundtrack decoded whole", [] { Kovra::Music::instance().loadOffline(Kovra::kSoundtrackPath, 261.0); });
    for (const char* model : {"./data/models/abstract.obj", "./data/models/sphere.obj"}) {
        const std::string label = std::string("model imported and uploaded: ") + (model + 14);
        timed(label.c_str(), [model] { Kovra::AssModel imported(model); });
    }
    for (const char* image : {"./data/img/env.png", "./data/img/disp.png", "./data/img/overlay-mockup.png",
                              "./data/img/foo.png"}) {
        const bool alpha = std::string(image).ends_with("foo.png");
        const std::string decoded = std::string("image decoded: ") + (image + 11);
        timed(decoded.c_str(), [image, alpha] { Kovra::Image picture(image, alpha ? 4 : 3); });
        const std::string uploaded = std::string("  and as a texture (upload, mipmaps)");
        timed(uploaded.c_str(), [image, alpha] { Kovra::Texture texture(image, GL_TEXTURE_2D, alpha); });
    }
    timed("model shader compiled and linked", [] {
        Kovra::Shader shader("./data/shaders/model.fs", "./data/shaders/model.vs", Kovra::ShaderSource::FromFile);
    });
    timed("six full-screen passes compiled and linked", [] {
        for (const char* pass : {"overlay.fs", "drdr.fs", "ao.fs", "b.fs", "fxaa.fs", "feedback.fs"})
            Kovra::ScreenQuad quad(std::string("./data/shaders/") + pass);
    });
    const double pieces = totalWall;
    std::unique_ptr<Drovik::Tumblecrew> show;
    timed("the show built whole (files cached)", [&show] { show = std::make_unique<Drovik::Tumblecrew>(); });
    timed("its first frame", [&show] { Kovra::drawFrameAt(*show, 20.0, 1.0 / 30.0); });
    timed("its second frame", [&show] { Kovra::drawFrameAt(*show, 20.0 + 1.0 / 30.0, 1.0 / 30.0); });
    std::printf("  pieces before the show: %.1f ms wall\n", pieces * 1e3);
    show.reset();
    return 0;
}
