/*
 * Checks what is done with a parsed timeline: checkTimeline holds it against a table of known
 * tracks and reports what would stop the show, and buildTracks writes one file per track into a
 * folder. Inputs go through parseTimeline first, so line numbers in the reports refer to the
 * test's own text. The build tests share a fixture that clears their folder around each test.
 */
#include "tools/track/track_build.h"
#include "tools/track/track_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace Kovra::tracktool;
namespace fs = std::filesystem;

namespace {

// The flag says whether the track is read. radial is not, so a timeline may leave it out without a
// problem.
const std::vector<KnownTrack> kKnown = {
    {"fov", true}, {"nearz", true}, {"farz", true}, {"e", true}, {"camx", true}, {"radial", false}};

const char* kCleanCamera = "track fov\n  0 60 step\n"
                           "track nearz\n  0 0.1 step\n"
                           "track farz\n  0 100 step\n"
                           "track camx\n  0 0 linear\n  64 1 step\n"
                           "track e\n  0 0 step\n  100 42 step\n";

} // namespace

TEST(TrackCheck, CleanTimelineHasNoProblemsAndFindsTheEnd)
{
    const CheckReport report = checkTimeline(parseTimeline(kCleanCamera), kKnown);
    // front() is evaluated only when the check fails, so it is not called on an empty list.
    EXPECT_TRUE(report.problems.empty()) << report.problems.front();
    // Row 100 is the last key of track e; the other tracks end by row 64.
    EXPECT_EQ(report.endRow, 100.0);
}

TEST(TrackCheck, NamesReadTracksThatNeverMove)
{
    // Keys that repeat one value do not move it; an unread track is nobody's control.
    const std::string text = std::string(kCleanCamera) + "track radial\n  0 0 step\n" +
                             "track camy\n  0 2 step\n  32 2 linear\n  64 2 step\n";
    // camy is not in kKnown, hence a table of its own.
    const CheckReport report = checkTimeline(parseTimeline(text), {{"fov", true}, {"nearz", true}, {"farz", true},
                                                                   {"e", true}, {"camx", true}, {"camy", true},
                                                                   {"radial", false}});
    EXPECT_EQ(report.still, (std::vector<std::string>{"fov", "nearz", "farz", "camy"}));
}

// Values between keys are checked too, and the first bad row is reported once: nearz climbs from
// 0.1 to 200 over 8 rows, so it is about 75.06 at row 3 and 100.05 at row 4, past farz.
TEST(TrackCheck, ReportsWhatWouldBreakTheShow)
{
    struct Case { std::string text; std::vector<std::string> problems; };
    // Supplies the other tracks marked as read, so they are not reported missing.
    const std::string rest = "track camx\n  0 0 step\ntrack e\n  0 0 step\n";
    for (const Case& c : {
             Case{"track fov\n  0 60 linear\n  10 0 step\ntrack nearz\n  0 0.1 step\ntrack farz\n  0 100 step\n" + rest,
                  {"'fov' at or below 0 at row 10: the show would stop"}},
             Case{"track fov\n  0 60 step\ntrack nearz\n  0 0.1 linear\n  8 200 step\ntrack farz\n  0 100 step\n" + rest,
                  {"'nearz' >= 'farz' at row 4 (100.05 >= 100)"}},
             Case{"track fov\n  0 60 step\ntrack nearz\n  0 0.1 step\ntrack farz\n  0 100 step\n" + rest +
                      "track camz\n  0 1 step\n",
                  {"unknown track 'camz' (line 11)"}},
             // A missing track reads 0, so the near plane is then beyond the far one too.
             Case{"track fov\n  0 60 step\ntrack nearz\n  0 0.1 step\n" + rest,
                  {"missing track 'farz'", "'nearz' >= 'farz' at row 0 (0.1 >= 0)"}},
         }) {
        const CheckReport report = checkTimeline(parseTimeline(c.text), kKnown);
        EXPECT_EQ(report.problems, c.problems) << c.text;
    }
}

TEST(TrackCheck, AMissingFovIsZeroAndStopsTheShow)
{
    // fov is not in this table, so it is not reported as missing, only as 0. With no track e the
    // end row is -1.
    const CheckReport report =
        checkTimeline(parseTimeline("track nearz\n  0 0.1 step\ntrack farz\n  0 100 step\n"), {{"nearz", true}, {"farz", true}});
    ASSERT_EQ(report.problems.size(), 1u);
    EXPECT_EQ(report.problems[0], "'fov' at or below 0 at row 0: the show would stop");
    EXPECT_EQ(report.endRow, -1.0);
}

class TrackBuild : public testing::Test {
protected:
    // The process id keeps test runs at the same time apart. The folder is not created here, so
    // the first buildTracks call has to do it.
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("kovra-build-" + std::to_string(::getpid()));
        fs::remove_all(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::file_time_type stamp(const char* name) { return fs::last_write_time(dir / name); }
    fs::path dir;
};

TEST_F(TrackBuild, WritesOneFilePerTrackOnlyWhenItsBytesChange)
{
    BuildResult first = buildTracks(parseTimeline(kCleanCamera), dir.string());
    EXPECT_EQ(first.written, 5);
    // A file takes 8 bytes plus 9 for each key, so two keys make 26.
    EXPECT_EQ(fs::file_size(dir / "sync_camx.track"), 8u + 9u * 2u);
    EXPECT_EQ(fs::file_size(dir / "sync_e.track"), 8u + 9u * 2u);

    const auto camxStamp = stamp("sync_camx.track");
    const auto fovStamp = stamp("sync_fov.track");
    std::string changed = kCleanCamera;
    // The first 60 in the text is the value of fov, so just one track changes.
    changed.replace(changed.find("60"), 2, "75");
    BuildResult second = buildTracks(parseTimeline(changed), dir.string());
    EXPECT_EQ(second.written, 1);
    EXPECT_EQ(second.unchanged, 4);
    EXPECT_EQ(stamp("sync_camx.track"), camxStamp);
    EXPECT_NE(stamp("sync_fov.track"), fovStamp);

    // The temporary stream closes at the end of this statement, so the file exists before the next
    // build.
    std::ofstream(dir / "sync_old.track") << "x";
    BuildResult third = buildTracks(parseTimeline(changed), dir.string());
    EXPECT_EQ(third.written, 0);
    EXPECT_EQ(third.stale, std::vector<std::string>{"sync_old.track"});
}

TEST_F(TrackBuild, RefusesNamesThatLeaveTheFolder)
{
    EXPECT_THROW(buildTracks(parseTimeline("track ../evil\n  0 1 step\n"), dir.string()), TimelineError);
    EXPECT_FALSE(fs::exists(dir.parent_path() / "evil.track"));
}
