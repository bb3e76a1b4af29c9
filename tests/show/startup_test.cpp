// The show's start-up: what a missing or broken file does, and that nothing
// the show made outlives it.
#include "app/frame_at.h"
#include "engine/core/exceptions.h"
#include "engine/fbo.h"
#include "engine/texture.h"
#include "show/show.h"
#include "tests/show/show_data.h"
#include "timeline/music.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace Kovra::test;

namespace {

// What constructing the show threw: an exception's kind and message, or the mesh loader's integer.
struct Failure {
    std::string kind;
    std::string message;
};

// Returns nullopt when construction succeeds. The show lives only inside the try block, so by the
// time the caller counts GL objects it is already gone. When its constructor throws, its own
// destructor never runs, only those of the members and bases already built, and that cleanup is
// what the counts check.
std::optional<Failure> construct()
{
    // Handlers are tried from top to bottom, so an exception that matches both of the first two is
    // reported as "file". One of any other type escapes to gtest and fails the test.
    try {
        Drovik::Tumblecrew show;
    } catch (const Kovra::KFileException& failure) {
        return Failure{"file", failure.what()};
    } catch (const Kovra::Kexception& failure) {
        return Failure{"engine", failure.what()};
    } catch (int code) {
        return Failure{"integer", std::to_string(code)};
    }
    return std::nullopt;
}

} // namespace

class ShowStartupTest : public testing::Test {
protected:
    // Runs once, before the first test of the suite; the music clock belongs to a singleton, so
    // the tests here share it.
    static void SetUpTestSuite() { Kovra::Music::instance().startCallerClock(261.0); }
};

TEST_F(ShowStartupTest, AMissingOrBrokenFileStopsTheStartupWithItsMessageAndLeavesNothingBehind)
{
    struct Case {
        const char* file;
        bool garbage; // there but empty
        Failure expected;
    };
    const Case cases[] = {
        {"models/abstract.obj", false, {"integer", "12"}},
        {"models/sphere.obj", true, {"engine", "Failed to read/parse mesh."}},
        {"img/env.png", false, {"file", "Failed to open file \"./data/img/env.png\""}},
        {"img/disp.png", true, {"file", "Failed to open file \"./data/img/disp.png\""}},
        {"img/overlay-mockup.png", false, {"file", "Failed to open file \"./data/img/overlay-mockup.png\""}},
        // After the framebuffers, the passes and the tracks: all of them must go again.
        {"img/foo.png", true, {"file", "Failed to open file \"./data/img/foo.png\""}},
        {"shaders/drdr.fs", false,
         {"engine", "Failed to build the shader program of ./data/shaders/drdr.fs and ./data/shaders/trivial.vs."}},
        {"shaders/model.vs", true,
         {"engine", "Failed to build the shader program of ./data/shaders/model.fs and ./data/shaders/model.vs."}},
        {"shaders/backdrop.fs", true,
         {"engine", "Failed to build the shader program of ./data/shaders/backdrop.fs and ./data/shaders/backdrop.vs."}},
        {"shaders/material.fs", false,
         {"engine", "Failed to build the shader program of ./data/shaders/material.fs and ./data/shaders/trivial.vs."}},
        {"shaders/particle.fs", false,
         {"engine",
          "Failed to build the shader program of ./data/shaders/particle.fs and ./data/shaders/particle.vs."}},
    };
    for (const Case& c : cases) {
        DataFolder data(c.file, c.garbage);
        WorkingDir directory(data.root());
        const GlObjectCount before = countGlObjects();
        const std::optional<Failure> failure = construct();
        ASSERT_TRUE(failure.has_value()) << c.file;
        EXPECT_EQ(failure->kind, c.expected.kind) << c.file;
        EXPECT_EQ(failure->message, c.expected.message) << c.file;
        EXPECT_EQ(countGlObjects(), before) << c.file << ": GL objects left behind";
        EXPECT_TRUE(Kovra::FboStack::instance().empty()) << c.file;
    }
}

TEST_F(ShowStartupTest, DestroyingTheShowReleasesEveryGlObjectItMade)
{
    DataFolder data;
    WorkingDir directory(data.root());
    const GlObjectCount before = countGlObjects();
    {
        Drovik::Tumblecrew show;
        const GlObjectCount during = countGlObjects();
        // Eleven framebuffers (three of them over the others' textures);
        // eleven colour and three depth textures, five images and the
        // spectrum; ten programs, some of them one per mode: four model
        // types for the model, and for the material in each of the two
        // regions it draws apart, three spectrum views for each of the
        // shading's two regions, five feedback types with and without the
        // smudge, the overlay with and without its image, the final pass
        // with and without the distortion: 36.
        EXPECT_EQ(during.framebuffers - before.framebuffers, 11);
        EXPECT_EQ(during.textures - before.textures, 20);
        EXPECT_EQ(during.programs - before.programs, 36);
    }
    EXPECT_EQ(countGlObjects(), before);
}

TEST_F(ShowStartupTest, WithoutAnyTrackFileTheShowStillStartsAndDraws)
{
    DataFolder data;
    WorkingDir directory(data.root());
    // Has to come before the show is constructed. remove_all does not follow symbolic links: it
    // deletes a link and leaves its target alone.
    std::filesystem::remove_all(data.root() / "data" / "science");
    Drovik::Tumblecrew show;
    Kovra::drawFrameAt(show, 1.0, 1.0 / 60.0);
    EXPECT_TRUE(Kovra::FboStack::instance().empty());
}
