// The show's wiring, seen from the GL: every uniform the show sets is one its
// program really has (a name the program lacks is dropped by the GL without a
// word), and what the shaders make of the less obvious ones.
#include "app/frame_at.h"
#include "show/show.h"
#include "tests/show/show_data.h"
#include "tests/support/gl_spy.h"
#include "timeline/music.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace Kovra::test;

namespace {

// A fresh show in a data folder of its own, on the caller-set music clock.
class ShowWiringTest : public testing::Test {
protected:
    DataFolder data;
    WorkingDir directory{data.root()};
    ShowWiringTest() { Kovra::Music::instance().startCallerClock(261.0); }
};

} // namespace

TEST_F(ShowWiringTest, EveryUniformTheShowSetsIsActiveInItsProgram)
{
    // Each name is looked up in the GL once per program, the first time it is
    // set: a new show and its first frame, particles on, see every name.
    GlSpy<__glewGetUniformLocation> lookups;
    Drovik::Tumblecrew show;
    setDemoTracks();
    setTrack("show-particles", 1.0f);
    Kovra::drawFrameAt(show, 2.0, 1.0 / 60.0);

    std::map<GLuint, std::vector<std::string>> byProgram;
    for (const auto& [program, name] : lookups.calls())
        byProgram[program].push_back(name);
    ASSERT_GE(byProgram.size(), 8u) << "the model, particle and six full-screen programs";
    for (const auto& [program, names] : byProgram) {
        std::string all;
        for (const std::string& name : names)
            all += " " + name;
        for (const std::string& name : names)
            EXPECT_NE(glGetUniformLocation(program, name.c_str()), -1)
                << "\"" << name << "\" is not active in the program of" << all;
    }
}

TEST_F(ShowWiringTest, TheModelsReliefDriftsWithTheShowsClockAndComesRoundEachMinute)
{
    // Only the show's clock moves between these frames: no camera noise, no
    // particles, no spectrum swell; the relief alone follows the clock.
    Drovik::Tumblecrew show;
    setDemoTracks();
    for (const char* still : {"camera-noise-x", "camera-noise-y", "camera-noise-z", "show-particles", "fftAmplitude"})
        setTrack(still, 0.0f);
    const auto surface = [&show] {
        return std::pair{readDepth(show.geometryBuffer()), readColour(show.geometryBuffer(), 1)};
    };

    Kovra::drawFrameAt(show, 4.0, 0.0); // the clock at 0 s
    const auto start = surface();
    Kovra::drawFrameAt(show, 4.0, 15.0); // 15 s: a quarter of the way round
    const auto quarter = surface();
    Kovra::drawFrameAt(show, 4.0, 45.0); // 60 s: one whole tile on
    const auto minute = surface();

    std::size_t moved = 0;
    for (std::size_t i = 0; i < start.first.size(); ++i)
        moved += start.first[i] != quarter.first[i] ? 1 : 0;
    EXPECT_GT(moved, start.first.size() / 50) << "the surface did not move with the clock";
    EXPECT_EQ(minute.first, start.first) << "after a minute the relief is back where it started";
    EXPECT_EQ(minute.second, start.second);
}
