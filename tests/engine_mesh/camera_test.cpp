// Runs in the shared GL fixture: the window is 1280 x 720. The camera and the
// sync device are process-wide and read each track file once, so the suite
// writes every track before the camera's first use: one step key per case, ten
// rows apart, and each case moves the caller-set music clock into its stretch.
#include "engine/camera.h"
#include "engine/core/exceptions.h"
#include "engine/fbo.h"
#include "tests/support/capture_stdout.h"
#include "timeline/music.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <unistd.h>

using Kovra::Camera;
using Kovra::Kexception;
using Kovra::Music;
using Kovra::test::StdoutCapture;

namespace {

// One value per track, in the order of kTrackNames.
using Slot = std::array<float, 12>;
constexpr std::size_t kFovTrack = 8;

enum SlotName { Plain, NearEqualsFar, NearBeyondFar, FovZero, FovNegative, Rolled, Pole, StraightAbove, AtOrigin, Turned };

// camx camy camz rotx roty rotz nearz farz fov cam-lat cam-lon cam-rad
const Slot kSlots[] = {
    /* Plain         */ {1, 2, 3, 0, 0, 0, 0.1f, 100, 90, 0, 0, 2},
    /* NearEqualsFar */ {1, 2, 3, 0, 0, 0, 5, 5, 0, 0, 0, 2},
    /* NearBeyondFar */ {1, 2, 3, 0, 0, 0, 6, 5, 45, 0, 0, 2},
    /* FovZero       */ {1, 2, 3, 0, 0, 0, 0.1f, 10, 0, 0, 0, 2},
    /* FovNegative   */ {1, 2, 3, 0, 0, 0, 0.1f, 10, -10, 0, 0, 2},
    /* Rolled        */ {1, 2, 3, 0, 0, 90, 0.1f, 100, 60, 45, 30, 3},
    /* Pole          */ {1, 2, 3, 0, 0, 0, 0.1f, 100, 60, 90, 0, 3},
    /* StraightAbove */ {0, 5, 0, 0, 0, 0, 0.1f, 100, 60, 0, 0, 0},
    /* AtOrigin      */ {0, 0, 0, 0, 0, 0, 0.1f, 100, 60, 0, 0, 2},
    /* Turned        */ {1, 2, 3, 30, 40, 0, 0.1f, 100, 60, 0, 0, 2},
};

constexpr const char* kTrackNames[] = {"camx", "camy", "camz",  "rotx",    "roty",    "rotz",
                                       "nearz", "farz", "fov", "cam-lat", "cam-lon", "cam-rad"};

float factor(float degrees)
{
    return degrees * 3.141f / 180.0f;
}

// The track file layout: an 8-byte little-endian key count, then per key the
// row (int32), the value (float32) and the interpolation type (int8).
void writeTrack(const std::string& path, const std::vector<float>& valuePerSlot)
{
    std::ofstream file(path, std::ios::binary);
    const uint64_t count = valuePerSlot.size();
    file.write(reinterpret_cast<const char*>(&count), sizeof count);
    for (std::size_t slot = 0; slot < valuePerSlot.size(); ++slot) {
        const int32_t row = static_cast<int32_t>(slot * 10);
        const float value = valuePerSlot[slot];
        const int8_t step = 0;
        file.write(reinterpret_cast<const char*>(&row), sizeof row);
        file.write(reinterpret_cast<const char*>(&value), sizeof value);
        file.write(reinterpret_cast<const char*>(&step), sizeof step);
    }
}

glm::vec3 eyeOf(const glm::mat4& view)
{
    return glm::vec3(glm::inverse(view) * glm::vec4(0, 0, 0, 1));
}

bool finite(const glm::mat4& m)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m[c][r]))
                return false;
    return true;
}

#define EXPECT_VEC3_NEAR(actual, expected, tolerance)                                                  \
    do {                                                                                               \
        const glm::vec3 a_ = (actual), e_ = (expected);                                                \
        EXPECT_NEAR(a_.x, e_.x, tolerance);                                                            \
        EXPECT_NEAR(a_.y, e_.y, tolerance);                                                            \
        EXPECT_NEAR(a_.z, e_.z, tolerance);                                                            \
    } while (false)

class CameraTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kovra-camera-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory = pattern;
        std::filesystem::create_directories(directory / "data" / "science");
        for (std::size_t track = 0; track < std::size(kTrackNames); ++track) {
            std::vector<float> values;
            for (const Slot& slot : kSlots)
                values.push_back(slot[track]);
            writeTrack((directory / "data" / "science" / ("sync_" + std::string(kTrackNames[track]) + ".track")).string(),
                       values);
        }
        previousDirectory = std::filesystem::current_path();
        std::filesystem::current_path(directory);
        Music::instance().startCallerClock(261.0);
    }

    static void TearDownTestSuite()
    {
        std::filesystem::current_path(previousDirectory);
        std::filesystem::remove_all(directory);
    }

    // Moves the music into the middle of the slot's stretch of rows.
    static void goTo(SlotName slot)
    {
        Music::instance().setPosition((slot * 10 + 5) / Music::instance().rowsPerSecond());
    }

    // Moves there and updates, expecting neither a log line nor an exception.
    static Camera& updatedAt(SlotName slot)
    {
        goTo(slot);
        Camera& camera = Camera::instance();
        StdoutCapture out;
        EXPECT_NO_THROW(camera.update());
        EXPECT_EQ(out.text(), "");
        return camera;
    }

    static inline std::filesystem::path directory;
    static inline std::filesystem::path previousDirectory;
};

TEST_F(CameraTest, UpdateChecksTheDepthRangeFirstAndThenTheFov)
{
    struct Case {
        SlotName slot;
        const char* log;
        bool throws;
        float nearZ, farZ;
    };
    const Case cases[] = {
        {Plain, "", false, 0.1f, 100.0f},
        // The depth range falls back and the fov (0 here) is not looked at on this update.
        {NearEqualsFar, "WARNING - Illegal nearz, farz (5.000000, 5.000000).\n", false, 0.0001f, 10.0f},
        {NearBeyondFar, "WARNING - Illegal nearz, farz (6.000000, 5.000000).\n", false, 0.0001f, 10.0f},
        // The fields already hold what was read when the exception leaves.
        // The fixed message names no track: the line before it does.
        {FovZero, "WARNING - Track \"fov\" is 0.000000: a field of view must be above 0.\n", true, 0.1f, 10.0f},
        {FovNegative, "WARNING - Track \"fov\" is -10.000000: a field of view must be above 0.\n", true, 0.1f, 10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        goTo(c.slot);
        Camera& camera = Camera::instance();
        StdoutCapture out;
        bool thrown = false;
        try {
            camera.update();
        } catch (const Kexception& caught) {
            thrown = true;
            EXPECT_STREQ(caught.what(), "fov better be positive");
        }
        EXPECT_EQ(out.text(), c.log);
        EXPECT_EQ(thrown, c.throws);
        EXPECT_EQ(camera.nearZ(), c.nearZ);
        EXPECT_EQ(camera.farZ(), c.farZ);
        EXPECT_EQ(camera.fov(), kSlots[c.slot][kFovTrack]);
        EXPECT_EQ(camera.eyePosition(), glm::vec3(1, 2, 3));
    }
}

TEST_F(CameraTest, ProjectionUsesTheFactor3141TheWindowAspectAndTheDepthRange)
{
    Camera& camera = updatedAt(Plain);
    const glm::mat4 projection = camera.projection();
    EXPECT_EQ(projection, glm::perspective(90.0f * 3.141f / 180.0f, 1280.0f / 720.0f, 0.1f, 100.0f));
    // 90 degrees through 3.141 is a little less than a right angle: the focal length exceeds 1.
    EXPECT_FLOAT_EQ(projection[1][1], 1.0f / std::tan(factor(90.0f) / 2.0f));
    EXPECT_GT(projection[1][1], 1.0f + 1e-4f);
    EXPECT_FLOAT_EQ(projection[1][1] / projection[0][0], 1280.0f / 720.0f);
    // The aspect is the one recorded for the default framebuffer, whatever the window's.
    Kovra::DefaultFramebuffer& screen = Kovra::DefaultFramebuffer::instance();
    const int32_t width = screen.width(), height = screen.height();
    screen.setSize(300, 100);
    const glm::mat4 wide = camera.projection();
    screen.setSize(width, height);
    EXPECT_FLOAT_EQ(wide[1][1] / wide[0][0], 3.0f);

    // The fallback depth range reaches the projection.
    goTo(NearEqualsFar);
    StdoutCapture out;
    camera.update();
    const glm::mat4 fallback = camera.projection();
    const float n = 0.0001f, f = 10.0f;
    EXPECT_FLOAT_EQ(fallback[2][2], -(f + n) / (f - n));
    EXPECT_FLOAT_EQ(fallback[3][2], -2.0f * f * n / (f - n));
}

// Every frame of an empty editor document has illegal planes: said once, then
// counted at 10, 100... and when the planes are legal again.
TEST_F(CameraTest, IllegalPlanesEveryFrameAreSaidOnceThenCounted)
{
    Camera& camera = Camera::instance();
    updatedAt(Plain);
    StdoutCapture out;
    goTo(NearEqualsFar);
    for (int frame = 0; frame < 25; ++frame)
        camera.update();
    goTo(Plain);
    camera.update();
    camera.update();
    EXPECT_EQ(out.lines(), (std::vector<std::string>{
                               "WARNING - Illegal nearz, farz (5.000000, 5.000000).",
                               "WARNING - Said 10 more times: Illegal nearz, farz (5.000000, 5.000000).",
                               "WARNING - Said 24 more times: Illegal nearz, farz (5.000000, 5.000000).",
                           }));
}

TEST_F(CameraTest, DegreesBecomeRadiansInSinglePrecisionWith3141)
{
    Camera& camera = updatedAt(Rolled);
    EXPECT_EQ(camera.rotation(), glm::vec3(0.0f, 0.0f, 90.0f * 3.141f / 180.0f));
    EXPECT_EQ(camera.fov(), 60.0f) << "the fov stays in degrees";
}

TEST_F(CameraTest, ZeroRotationsLookAlongPlusZWithUpPlusY)
{
    Camera& camera = updatedAt(Plain);
    const glm::vec3 eye(1, 2, 3);
    EXPECT_EQ(camera.eyePosition(), eye);

    const glm::mat4 free = camera.freeView();
    EXPECT_VEC3_NEAR(eyeOf(free), eye, 1e-5f);
    EXPECT_VEC3_NEAR(glm::vec3(free * glm::vec4(eye + glm::vec3(0, 0, 1), 1)), glm::vec3(0, 0, -1), 1e-5f);
    EXPECT_VEC3_NEAR(glm::vec3(free * glm::vec4(0, 1, 0, 0)), glm::vec3(0, 1, 0), 1e-6f);

    const glm::mat4 rotationOnly = camera.rotationView();
    EXPECT_VEC3_NEAR(eyeOf(rotationOnly), glm::vec3(0), 1e-6f);
    EXPECT_VEC3_NEAR(glm::vec3(rotationOnly * glm::vec4(0, 0, 1, 0)), glm::vec3(0, 0, -1), 1e-6f);
    EXPECT_VEC3_NEAR(glm::vec3(rotationOnly * glm::vec4(0, 1, 0, 0)), glm::vec3(0, 1, 0), 1e-6f);

    const glm::mat4 lookAt = camera.lookAtView(glm::vec3(0));
    EXPECT_VEC3_NEAR(eyeOf(lookAt), eye, 1e-5f);
    EXPECT_VEC3_NEAR(glm::vec3(lookAt * glm::vec4(0, 0, 0, 1)), glm::vec3(0, 0, -glm::length(eye)), 1e-5f);
}

TEST_F(CameraTest, RollTurnsTheUpOfEveryView)
{
    Camera& camera = updatedAt(Rolled);
    const float roll = 90.0f * 3.141f / 180.0f;
    const glm::vec3 rolledUp(-std::sin(roll), std::cos(roll), 0.0f);
    struct View {
        const char* name;
        glm::mat4 matrix;
    };
    const View views[] = {{"free", camera.freeView()},
                          {"rotation only", camera.rotationView()},
                          {"look-at", camera.lookAtView(glm::vec3(0))},
                          {"orbit", camera.orbitView()}};
    for (const View& view : views) {
        SCOPED_TRACE(view.name);
        // The rolled up vector points straight up on screen; world +y no longer does.
        const glm::vec4 up = view.matrix * glm::vec4(rolledUp, 0);
        EXPECT_NEAR(up.x, 0.0f, 1e-5f);
        EXPECT_GT(up.y, 0.5f);
        EXPECT_GT(std::abs((view.matrix * glm::vec4(0, 1, 0, 0)).x), 0.3f);
    }
    // The roll leaves the line of sight alone.
    EXPECT_VEC3_NEAR(glm::vec3(views[0].matrix * glm::vec4(glm::vec3(1, 2, 4), 1)), glm::vec3(0, 0, -1), 1e-5f);
}

TEST_F(CameraTest, PitchAndYawTurnTheLineOfSightButNotTheUp)
{
    Camera& camera = updatedAt(Turned);
    // +z pitched about x first, then turned about y.
    const float pitch = factor(30.0f), yaw = factor(40.0f);
    const glm::vec3 sight(std::cos(pitch) * std::sin(yaw), -std::sin(pitch), std::cos(pitch) * std::cos(yaw));
    const glm::vec3 eye(1, 2, 3);

    const glm::mat4 free = camera.freeView();
    EXPECT_VEC3_NEAR(glm::vec3(free * glm::vec4(eye + sight, 1)), glm::vec3(0, 0, -1), 1e-5f);
    EXPECT_NEAR((free * glm::vec4(0, 1, 0, 0)).x, 0.0f, 1e-6f) << "world +y still points up on screen";
    const glm::mat4 rotationOnly = camera.rotationView();
    EXPECT_VEC3_NEAR(glm::vec3(rotationOnly * glm::vec4(sight, 0)), glm::vec3(0, 0, -1), 1e-5f);
    EXPECT_NEAR((rotationOnly * glm::vec4(0, 1, 0, 0)).x, 0.0f, 1e-6f);
}

TEST_F(CameraTest, OrbitFollowsItsTracksAtTheTimeOfTheCall)
{
    Camera& camera = updatedAt(Plain);
    // Latitude 0, longitude 0: near (-r, 0, 0), the 3.141 leaving a trace of y.
    const glm::mat4 equator = camera.orbitView();
    const glm::vec3 equatorEye = eyeOf(equator);
    EXPECT_NEAR(equatorEye.x, -2.0f, 1e-5f);
    EXPECT_NEAR(equatorEye.y, 2.0 * std::cos(static_cast<double>(factor(-90.0f))), 1e-5);
    EXPECT_GT(equatorEye.y, 0.0f);
    EXPECT_NEAR(equatorEye.z, 0.0f, 1e-6f);

    // No update: the orbit reads its tracks now, everything else stays as updated.
    goTo(Pole);
    const glm::mat4 pole = camera.orbitView();
    ASSERT_TRUE(finite(pole)) << "straight above the origin, the line of sight runs along up";
    EXPECT_VEC3_NEAR(eyeOf(pole), glm::vec3(0, 3, 0), 1e-5f);
    EXPECT_VEC3_NEAR(glm::vec3(pole * glm::vec4(0, 0, 0, 1)), glm::vec3(0, 0, -3), 1e-5f);
    EXPECT_EQ(camera.eyePosition(), glm::vec3(1, 2, 3));
    EXPECT_VEC3_NEAR(eyeOf(camera.freeView()), glm::vec3(1, 2, 3), 1e-5f);
}

TEST_F(CameraTest, ViewsWithoutALineOfSightStayFinite)
{
    // Looking straight down at the target: the line of sight runs along up.
    Camera& camera = updatedAt(StraightAbove);
    const glm::mat4 below = camera.lookAtView(glm::vec3(0));
    ASSERT_TRUE(finite(below));
    EXPECT_VEC3_NEAR(eyeOf(below), glm::vec3(0, 5, 0), 1e-5f);
    EXPECT_VEC3_NEAR(glm::vec3(below * glm::vec4(0, 0, 0, 1)), glm::vec3(0, 0, -5), 1e-5f);
    // An orbit of radius 0 sits on the point it looks at.
    const glm::mat4 collapsed = camera.orbitView();
    ASSERT_TRUE(finite(collapsed));
    EXPECT_VEC3_NEAR(eyeOf(collapsed), glm::vec3(0), 1e-6f);

    // The eye on its own target: the camera keeps its heading (+z here).
    const glm::mat4 self = updatedAt(AtOrigin).lookAtView(glm::vec3(0));
    ASSERT_TRUE(finite(self));
    EXPECT_VEC3_NEAR(glm::vec3(self * glm::vec4(0, 0, 1, 1)), glm::vec3(0, 0, -1), 1e-6f);
}

} // namespace
