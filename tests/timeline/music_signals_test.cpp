// With the sound device open, Ctrl+C and SIGTERM still end the program, as
// they end any console program (SDL would otherwise swallow them).
#include "tests/timeline/sound_files.h"
#include "timeline/music.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(MusicSignals, InterruptAndTerminateStillEndTheProgram)
{
    Kovra::test::ScratchDir dir;
    const std::string mp3 = Kovra::test::makeMp3(dir, "tone", "1 sine 440");
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        EXPECT_EXIT(
            {
                Kovra::Music::instance().load(mp3.c_str(), 261.0);
                Kovra::Music::instance().play();
                std::raise(signal);
                std::exit(0); // reached only when the signal was swallowed
            },
            testing::KilledBySignal(signal), "");
    }
}

} // namespace
