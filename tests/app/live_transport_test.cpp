// The live transport on the caller-set music clock: keys move the row, Space
// and the editor pause, L loops a phrase, "e" reaching 42 pauses once, and
// every move of the player's own reaches the editor as a row.
#include "app/live_transport.h"
#include "tests/support/fake_editor.h"
#include "tests/timeline/sound_files.h"
#include "timeline/music.h"
#include "timeline/sync.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using Kovra::LiveTransport;
using Kovra::Music;

namespace {

class LiveTransportTest : public testing::Test {
protected:
    LiveTransportTest() { Music::instance().startCallerClock(261.0); }

    void at(double row) { Music::instance().setPosition(row / Music::instance().rowsPerSecond()); }
    double row() const { return Music::instance().row(); }

    LiveTransport transport{Music::instance()};
};

struct KeyCase {
    const char* what;
    int key;
    int mods;
    double from;
    uint32_t to;
};

TEST_F(LiveTransportTest, KeysMoveByABeatABarOrAPhrase)
{
    const std::vector<KeyCase> cases = {
        {"Right: a beat", GLFW_KEY_RIGHT, 0, 100.4, 108},
        {"Left: a beat", GLFW_KEY_LEFT, 0, 100.9, 92},
        {"Shift+Right: a bar", GLFW_KEY_RIGHT, GLFW_MOD_SHIFT, 100.0, 132},
        {"Shift+Left: a bar", GLFW_KEY_LEFT, GLFW_MOD_SHIFT, 100.0, 68},
        {"Ctrl+Right: a phrase", GLFW_KEY_RIGHT, GLFW_MOD_CONTROL, 100.0, 612},
        {"Ctrl+Shift+Right: still a phrase", GLFW_KEY_RIGHT, GLFW_MOD_CONTROL | GLFW_MOD_SHIFT, 100.0, 612},
        {"Ctrl+Left: a phrase", GLFW_KEY_LEFT, GLFW_MOD_CONTROL, 1100.0, 588},
        {"Left near the start stops at 0", GLFW_KEY_LEFT, GLFW_MOD_SHIFT, 5.0, 0},
        {"Home", GLFW_KEY_HOME, 0, 4000.5, 0},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        at(c.from);
        transport.keyPressed(c.key, c.mods, false);
        EXPECT_EQ(transport.wholeRow(), c.to);
        EXPECT_NEAR(row(), c.to, 0.002); // just into the row
    }
    // Holding an arrow keeps moving; other keys held do nothing more.
    at(0.0);
    transport.keyPressed(GLFW_KEY_RIGHT, 0, false);
    transport.keyPressed(GLFW_KEY_RIGHT, 0, true);
    transport.keyPressed(GLFW_KEY_RIGHT, 0, true);
    EXPECT_EQ(transport.wholeRow(), 24u);
    transport.keyPressed(GLFW_KEY_SPACE, 0, false);
    transport.keyPressed(GLFW_KEY_SPACE, 0, true);
    EXPECT_TRUE(transport.paused());
}

TEST_F(LiveTransportTest, EveryMoveOfTheMusicIsAJumpAndNothingElseIs)
{
    const double rowsPerSecond = Music::instance().rowsPerSecond();
    at(600.0);
    transport.takeJump();
    // Playing on, pausing and playing again move nothing.
    transport.beforeFrame(false);
    transport.keyPressed(GLFW_KEY_SPACE, 0, false);
    transport.editorPauses(false);
    transport.keyPressed(GLFW_KEY_L, 0, false);
    transport.beforeFrame(false);
    EXPECT_FALSE(transport.takeJump().has_value());
    // The loop going round, a key and the editor each do; told once.
    at(1024.5);
    transport.beforeFrame(false);
    std::optional<double> jump = transport.takeJump();
    ASSERT_TRUE(jump.has_value());
    EXPECT_NEAR(*jump * rowsPerSecond, 512.0, 0.002);
    EXPECT_FALSE(transport.takeJump().has_value());
    transport.keyPressed(GLFW_KEY_RIGHT, 0, false);
    transport.editorSetsRow(3000);
    jump = transport.takeJump();
    ASSERT_TRUE(jump.has_value());
    EXPECT_NEAR(*jump * rowsPerSecond, 3000.0, 0.002) << "the last move counts";
}

TEST_F(LiveTransportTest, ASeekLandsOnItsRow)
{
    // Rows come back from the clock as seconds times rows per second: a row
    // just below the one asked for must still count as it.
    for (uint32_t target = 0; target < 6000; ++target) {
        transport.editorSetsRow(target);
        ASSERT_EQ(transport.wholeRow(), target);
    }
}

// The same on the sound device's clock (SDL's dummy driver), which keeps its
// position in sample frames: a step key at the row the editor asked for is
// the value shown, never the key before it.
TEST(LiveTransportOnTheDevice, ASeekShowsTheKeyAtItsRow)
{
    Kovra::test::ScratchDir dir;
    const std::string mp3 = Kovra::test::makeMp3(dir, "tone", "12 sine 440");
    Music& music = Music::instance();
    music.load(mp3.c_str(), 261.0);
    music.play();
    LiveTransport transport(music);
    transport.editorPauses(true);
    for (uint32_t target = 0; target < 400; ++target) {
        Kovra::SyncTrackData track;
        track.keys = {{int32_t(target) - 1, 1.0f, 0}, {int32_t(target), 2.0f, 0}};
        transport.editorSetsRow(target);
        ASSERT_EQ(transport.wholeRow(), target);
        ASSERT_EQ(Kovra::evaluateTrack(track, music.row()), 2.0) << "row " << music.row();
    }
}

TEST_F(LiveTransportTest, SpaceAndTheEditorPause)
{
    EXPECT_FALSE(transport.paused());
    transport.keyPressed(GLFW_KEY_SPACE, 0, false);
    EXPECT_TRUE(transport.paused());
    transport.keyPressed(GLFW_KEY_SPACE, 0, false);
    EXPECT_FALSE(transport.paused());
    transport.editorPauses(true);
    EXPECT_TRUE(transport.paused());
    transport.editorPauses(true);
    EXPECT_TRUE(transport.paused());
    transport.editorPauses(false);
    EXPECT_FALSE(transport.paused());
}

TEST_F(LiveTransportTest, LLoopsThePhraseUntilPressedAgain)
{
    at(700.0);
    transport.keyPressed(GLFW_KEY_L, 0, false);
    ASSERT_TRUE(transport.loop().has_value());
    EXPECT_EQ(transport.loop()->first, 512u);
    EXPECT_EQ(transport.loop()->end, 1024u);

    at(1023.9);
    transport.beforeFrame(false);
    EXPECT_EQ(transport.wholeRow(), 1023u);
    at(1024.2);
    transport.beforeFrame(false);
    EXPECT_EQ(transport.wholeRow(), 512u);
    // Paused past the end: it stays there until played.
    at(1030.0);
    transport.editorPauses(true);
    transport.beforeFrame(false);
    EXPECT_EQ(transport.wholeRow(), 1030u);
    transport.editorPauses(false);
    transport.beforeFrame(false);
    EXPECT_EQ(transport.wholeRow(), 512u);

    transport.keyPressed(GLFW_KEY_L, 0, false);
    EXPECT_FALSE(transport.loop().has_value());
    at(1030.0);
    transport.beforeFrame(false);
    EXPECT_EQ(transport.wholeRow(), 1030u);
}

TEST_F(LiveTransportTest, EReaching42PausesOnceInsteadOfEnding)
{
    transport.beforeFrame(false);
    EXPECT_FALSE(transport.paused());
    transport.beforeFrame(true);
    EXPECT_TRUE(transport.paused());
    // Played on from there, the show goes on.
    transport.keyPressed(GLFW_KEY_SPACE, 0, false);
    transport.beforeFrame(true);
    transport.beforeFrame(true);
    EXPECT_FALSE(transport.paused());
    // Back before the end and into it again: it pauses again.
    transport.beforeFrame(false);
    transport.beforeFrame(true);
    EXPECT_TRUE(transport.paused());
    // Reached while paused (the editor moved there): nothing more to do.
    transport.beforeFrame(false);
    transport.beforeFrame(true);
    transport.editorPauses(false);
    transport.beforeFrame(true);
    EXPECT_FALSE(transport.paused());
}

TEST_F(LiveTransportTest, ThePlayersOwnMovesReachTheEditor)
{
    Kovra::SyncDevice::instance().getTrack("a");
    Kovra::test::FakeEditor editor;
    Kovra::EditorLink link(Kovra::resolveEditorAddress("127.0.0.1", editor.port()), Kovra::SyncDevice::instance(),
                           transport);
    transport.tellEditor(&link);
    const auto pumpUntil = [&](const auto& done) {
        for (int turn = 0; turn < 5000 && !done(); ++turn) {
            link.poll();
            editor.service();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    };
    ASSERT_TRUE(pumpUntil([&] { return link.linked(); }));

    editor.pause(true);
    editor.setRow(256);
    ASSERT_TRUE(pumpUntil([&] { return transport.paused() && transport.wholeRow() == 256; }));
    transport.beforeFrame(false); // paused: no row is told
    transport.keyPressed(GLFW_KEY_RIGHT, GLFW_MOD_SHIFT, false);
    transport.keyPressed(GLFW_KEY_HOME, 0, false);
    transport.keyPressed(GLFW_KEY_RIGHT, GLFW_MOD_CONTROL, false);
    transport.keyPressed(GLFW_KEY_SPACE, 0, false); // plays: the row is told
    at(513.5);
    transport.beforeFrame(false);
    at(520.0);
    transport.beforeFrame(false);
    ASSERT_TRUE(pumpUntil([&] { return editor.rows.size() >= 6; }));
    EXPECT_EQ(editor.rows, (std::vector<uint32_t>{288, 0, 512, 512, 513, 520}));
}

} // namespace
