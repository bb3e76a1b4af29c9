// A few small frames of the show compared with reference images, so a change
// to the look is a choice and never an accident. A fixed sequence of frames
// from a fresh show, so the feedback history is the same on every run.
// KOVRA_UPDATE_REFERENCES=1 writes the references instead of comparing;
// KOVRA_TEST_FRAMES=folder keeps what was rendered.
#include "app/frame_at.h"
#include "app/window.h"
#include "show/show.h"
#include "tests/show/show_data.h"
#include "timeline/music.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace Kovra::test;

namespace {

struct Scene {
    const char* name;
    double seconds;
    std::vector<TrackValue> tracks; // on top of the demo tracks
};

const std::vector<Scene>& scenes()
{
    static const std::vector<Scene> list = {
        {"bloom", 3.0, {}},
        {"wire-orbit-title", 8.0,
         {{"triangularize-model", 0.0f}, {"triangularize-bg", 0.0f}, {"cameraMode", 2.0f},
          {"feedback-type", 1.0f}, {"feedback-zoom", 0.03f}, {"feedback-amount", 0.85f},
          {"overlay-layer-visibility", 1.0f}, {"show-particles", 0.0f}}},
        {"torus-glitch-spectrum", 12.0,
         {{"modeltype", 1.0f}, {"SSstm1a", 3.0f}, {"glitch-box", 1.0f}, {"glitch-box-x", 0.6f},
          {"glitch-box-y", 0.25f}, {"glitch-box-z", 0.6f}, {"glitch-box-offset-y", 0.2f},
          {"dist-amplitude", 0.6f}, {"dist-seed", 3.0f}, {"spectraaliDebuggeri", 1.0f}, {"feedback-type", 3.0f}}},
        {"shards-credits-graded", 16.0,
         {{"modeltype", 3.0f}, {"cameraMode", 0.0f}, {"camz", -3.6f}, {"camx", 0.0f}, {"camy", 0.0f},
          {"overlay-layer-visibility", -1.0f}, {"Post-hueshift", 40.0f}, {"Post-saturation", -0.3f},
          {"Post-brightness", -0.5f}, {"feedback-type", 2.0f}, {"feedback-smudging", 0.6f}}},
    };
    return list;
}

} // namespace

TEST(ShowReferenceFrames, FramesMatchTheirReferences)
{
    DataFolder data;
    WorkingDir directory(data.root());
    Kovra::Music::instance().startCallerClock(261.0);
    Drovik::Tumblecrew show;
    const int width = Kovra::Window::instance().width(), height = Kovra::Window::instance().height();
    const char* referenceDir = std::getenv("KOVRA_REFERENCE_DIR");
    ASSERT_NE(referenceDir, nullptr);
    const bool update = std::getenv("KOVRA_UPDATE_REFERENCES") != nullptr;
    const char* keep = std::getenv("KOVRA_TEST_FRAMES");

    for (const Scene& scene : scenes()) {
        setDemoTracks();
        for (const TrackValue& track : scene.tracks)
            setTrack(track.name, track.value);
        for (int i = 0; i < 6; ++i)
            Kovra::drawFrameAt(show, scene.seconds + i / 60.0, 1.0 / 60.0);
        const std::vector<uint8_t> frame = readWindow(width, height);
        const std::filesystem::path reference = std::filesystem::path(referenceDir) / (std::string(scene.name) + ".png");
        if (keep != nullptr)
            writePng(std::filesystem::path(keep) / (std::string(scene.name) + ".png"), frame, width, height);
        if (update) {
            writePng(reference, frame, width, height);
            continue;
        }

        std::vector<uint8_t> expected;
        int expectedWidth = 0, expectedHeight = 0;
        ASSERT_TRUE(readPng(reference, expected, expectedWidth, expectedHeight)) << reference;
        ASSERT_EQ(expectedWidth, width);
        ASSERT_EQ(expectedHeight, height);
        // Tolerant of rounding in another driver or CPU, not of a different picture.
        long total = 0;
        int far = 0;
        for (std::size_t i = 0; i < frame.size(); ++i) {
            const int difference = std::abs(frame[i] - expected[i]);
            total += difference;
            far += difference > 48 ? 1 : 0;
        }
        const double mean = static_cast<double>(total) / static_cast<double>(frame.size());
        EXPECT_LT(mean, 3.0) << scene.name << ": mean difference per channel";
        EXPECT_LT(far, static_cast<int>(frame.size() / 100)) << scene.name << ": channels far off";
    }
}
