// Without a usable audio output the load fails before the tune is looked at.
// Run with SDL_AUDIODRIVER naming a driver that does not exist.
#include "engine/core/exceptions.h"
#include "tests/support/capture_stdout.h"
#include "timeline/music.h"

#include <gtest/gtest.h>

TEST(NoAudioOutput, WarnsWithTheReasonThenThrowsFialBass)
{
    Kovra::Music& music = Kovra::Music::instance();
    Kovra::test::StdoutCapture out;
    try {
        music.load("./no/such/tune.mp3", 261.0);
        FAIL() << "no exception";
    } catch (const Kovra::Kexception& failure) {
        EXPECT_STREQ(failure.what(), "Fial! BASS!");
    }
    const std::vector<std::string> lines = out.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("WARNING - ", 0), 0u);
    EXPECT_NE(lines[0].find("kovra-no-such-driver"), std::string::npos) << "SDL's reason: " << lines[0];
    EXPECT_EQ(music.rowsPerSecond(), 0.0);
    EXPECT_EQ(music.row(), 0.0);
}
