// The device loads each named track once from ./data/science/sync_<name>.track
// and the handles read it at the music's row.
#include "tests/support/capture_stdout.h"
#include "tests/timeline/sound_files.h"
#include "tests/timeline/track_bytes.h"
#include "timeline/music.h"
#include "timeline/sync.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

using Kovra::SyncDevice;
using Kovra::SyncTrack;
using Kovra::test::longForm;
using Kovra::test::RawKey;

namespace {

// Every test runs in a fresh folder with an empty data/science. The device is
// process-wide and keeps what it loaded, so each test uses names of its own.
std::filesystem::path withScienceFolder(const Kovra::test::ScratchDir& dir)
{
    // The device's base path is relative, so these folders count only once the working directory
    // is the scratch folder.
    std::filesystem::create_directories(dir.path() / "data/science");
    return dir.path();
}

class SyncDeviceTest : public testing::Test {
protected:
    SyncDeviceTest()
        : cwd(withScienceFolder(dir))
    {
    }

    // Must run before a name is first asked for, since the device keeps what it loaded then.
    void writeTrack(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::filesystem::path path = dir.path() / ("data/science/sync_" + name + ".track");
        // A name may contain slashes, as in LongNamesLoad, and then needs folders below
        // data/science.
        std::filesystem::create_directories(path.parent_path());
        Kovra::test::writeBytes(path.string(), bytes);
    }

    // Must stay declared before cwd: members are built in declaration order, and cwd is
    // initialised from dir. They are destroyed in reverse, so cwd goes while dir still exists.
    Kovra::test::ScratchDir dir;
    Kovra::test::WorkingDir cwd;
};

TEST_F(SyncDeviceTest, BasePathIsFixed)
{
    EXPECT_EQ(SyncDevice::instance().basePath(), "./data/science/sync");
}

TEST_F(SyncDeviceTest, LoadsTheNamedFile)
{
    writeTrack("fov", longForm({{0, 60.0f, 1}, {8, 90.0f, 0}}));
    const Kovra::SyncTrackData& track = SyncDevice::instance().getTrack("fov");
    EXPECT_EQ(track.name, "fov");
    ASSERT_EQ(track.keys.size(), 2u);
    EXPECT_EQ(track.keys[1].value, 90.0f);
}

TEST_F(SyncDeviceTest, SameNameGivesTheSameTrackReadOnce)
{
    writeTrack("twice", longForm({{0, 1.0f, 0}}));
    Kovra::SyncTrackData& first = SyncDevice::instance().getTrack("twice");
    // With the file gone, a second read could not find the key, so the key count below shows that
    // the loaded track was reused.
    std::filesystem::remove(dir.path() / "data/science/sync_twice.track");
    Kovra::SyncTrackData& second = SyncDevice::instance().getTrack("twice");
    EXPECT_EQ(&first, &second);
    ASSERT_EQ(second.keys.size(), 1u);
    // A handle made by name refers to the same track object, not to a copy.
    EXPECT_EQ(&SyncTrack("twice").data(), &first);
}

TEST_F(SyncDeviceTest, NamesDifferingInCaseAreDifferentTracks)
{
    // The two values differ, so a lookup that ignored case would show in the values as well as in
    // the addresses.
    writeTrack("Glow", longForm({{0, 1.0f, 0}}));
    writeTrack("glow", longForm({{0, 2.0f, 0}}));
    Kovra::SyncTrackData& upper = SyncDevice::instance().getTrack("Glow");
    Kovra::SyncTrackData& lower = SyncDevice::instance().getTrack("glow");
    EXPECT_NE(&upper, &lower);
    ASSERT_EQ(upper.keys.size(), 1u);
    ASSERT_EQ(lower.keys.size(), 1u);
    EXPECT_EQ(upper.keys[0].value, 1.0f);
    EXPECT_EQ(lower.keys[0].value, 2.0f);
}

TEST_F(SyncDeviceTest, MissingOrUnreadableFileGivesAnEmptyTrackReadingZero)
{
    Kovra::Music::instance().startCallerClock(261.0);
    // Row 104.4, so the zeros below come from the tracks having no keys and not from standing at
    // row 0.
    Kovra::Music::instance().setPosition(3.0);
    EXPECT_TRUE(SyncDevice::instance().getTrack("absent").keys.empty());
    EXPECT_EQ(SyncTrack("absent").value(), 0.0);

    // The path exists but is a folder, so there is no track content to read from it.
    std::filesystem::create_directories(dir.path() / "data/science/sync_folder.track");
    EXPECT_TRUE(SyncDevice::instance().getTrack("folder").keys.empty());

    // The count says 0 although a key of 5.0 follows; the count decides, and the value is 0.
    writeTrack("zero", longForm(0, 0, {{0, 5.0f, 0}}));
    EXPECT_EQ(SyncTrack("zero").value(), 0.0);
}

// Paths have no fixed length: a name that makes the path over 300 characters loads.
TEST_F(SyncDeviceTest, LongNamesLoad)
{
    // The name has 306 characters, making the whole path 332. It is split by slashes because
    // common file systems limit a single component to 255.
    const std::string name = "deep/" + std::string(150, 'a') + "/" + std::string(150, 'b');
    writeTrack(name, longForm({{0, 7.0f, 0}}));
    ASSERT_GT((SyncDevice::instance().basePath() + "_" + name + ".track").size(), 300u);
    ASSERT_EQ(SyncDevice::instance().getTrack(name.c_str()).keys.size(), 1u);
    EXPECT_EQ(SyncDevice::instance().getTrack(name.c_str()).keys[0].value, 7.0f);
}

// The handle asks the music for its row on every read.
TEST_F(SyncDeviceTest, HandleReadsAtTheMusicRowEveryTime)
{
    // A linear ramp whose value equals its row, so each read gives back the row used: 5 s at 34.8
    // rows per second is 174.
    writeTrack("ramp", longForm({{0, 0.0f, 1}, {348, 348.0f, 0}}));
    Kovra::Music& music = Kovra::Music::instance();
    music.startCallerClock(261.0);
    // One handle serves all the reads, so a row remembered from its creation would keep giving 0.
    const SyncTrack track("ramp");
    EXPECT_EQ(track.value(), 0.0);
    music.setPosition(1.0);
    EXPECT_DOUBLE_EQ(track.value(), 34.8);
    music.setPosition(5.0);
    EXPECT_DOUBLE_EQ(track.value(), 174.0);
    music.setPosition(10.0);
    EXPECT_DOUBLE_EQ(track.value(), 348.0);
    EXPECT_DOUBLE_EQ(SyncDevice::instance().row(), music.row());
}

// NaN and infinite keys (an editor sends what it is given): one WARNING naming
// the track each time its value stops being a number, not one a frame; each
// track for itself, and every handle of a track shares its state.
TEST_F(SyncDeviceTest, ATrackThatIsNotFiniteIsSaidOnceUntilItIsFiniteAgain)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Step keys: fov is NaN on rows 10-19, finite on 20-29, infinite from 30;
    // near is -inf from 0 to 14.
    writeTrack("fov-nan", longForm({{0, 60.0f, 0}, {10, nan, 0}, {20, 45.0f, 0}, {30, inf, 0}}));
    writeTrack("near-inf", longForm({{0, -inf, 0}, {15, 0.1f, 0}}));
    Kovra::Music& music = Kovra::Music::instance();
    music.startCallerClock(261.0); // 34.8 rows a second
    const SyncTrack fov("fov-nan"), fovAgain("fov-nan"), nearPlane("near-inf");
    Kovra::test::StdoutCapture out;
    for (int row = 0; row < 40; ++row) {
        for (int frame = 0; frame < 3; ++frame) { // the frames that read the same row
            music.setPosition(row / 34.8 + 0.001);
            fov.value();
            fovAgain.value();
            nearPlane.value();
        }
    }
    EXPECT_EQ(out.lines(), (std::vector<std::string>{
                               "WARNING - Track \"near-inf\" is -inf at row 0.03, not a number the show can use.",
                               "WARNING - Track \"fov-nan\" is nan at row 10.03, not a number the show can use.",
                               "WARNING - Track \"fov-nan\" is inf at row 30.03, not a number the show can use.",
                           }));
}

} // namespace
