// The player's link against a fake editor on 127.0.0.1: the greeting, each track
// asked for once, edits reaching the tracks, rows both ways, pause, saving, the
// editor leaving and coming back, and editors that send what no editor sends.
// Each test has a scratch folder and a sync device of its own, which starts
// empty: the tests run as well in one process as one a process.
#include "tests/support/capture_stdout.h"
#include "tests/support/fake_editor.h"
#include "tests/support/temp_dir.h"
#include "tests/timeline/sound_files.h"
#include "tests/timeline/track_bytes.h"
#include "timeline/editor_link.h"
#include "timeline/track_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

using Kovra::EditorLink;
using Kovra::SyncDevice;
using Kovra::test::FakeEditor;
using namespace std::chrono_literals;

namespace {

struct RecordingTransport : Kovra::EditorTransport {
    void editorSetsRow(uint32_t row) override { seeks.push_back(row); }
    void editorPauses(bool now) override { pauses.push_back(now); }
    std::vector<uint32_t> seeks;
    std::vector<bool> pauses;
};

class EditorLinkTest : public testing::Test {
protected:
    EditorLinkTest()
        : cwd(scienceFolder())
    {
    }

    std::filesystem::path scienceFolder()
    {
        std::filesystem::create_directories(dir.path() / "data/science");
        return dir.path();
    }

    std::string trackPath(const std::string& name) const
    {
        return dir.file("data/science/sync_" + name + ".track");
    }

    // Tracks in the device, in order; a file gives a track keys before any editor.
    void openTracks(const std::vector<std::string>& names)
    {
        for (const std::string& name : names)
            device.getTrack(name.c_str());
    }

    const Kovra::SyncTrackData& track(const char* name) { return device.getTrack(name); }

    // Turns the link (one frame each) and the editor until done() or 5 s.
    bool pump(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            link->poll();
            editor.service();
            if (done())
                return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

    // Turns both for a while, for "nothing happens" checks.
    void idle(std::chrono::milliseconds span)
    {
        pump([] { return false; }, span);
    }

    void startLink(EditorLink::Timing timing = {})
    {
        link = std::make_unique<EditorLink>(Kovra::resolveEditorAddress("127.0.0.1", editor.port()),
                                            device, transport, timing);
    }

    void linkUp(std::size_t tracks)
    {
        startLink();
        ASSERT_TRUE(pump([&] { return link->linked() && editor.requests.size() == tracks; }))
            << "linked " << link->linked() << ", " << editor.requests.size() << " requests";
    }

    Kovra::test::ScratchDir dir;
    Kovra::test::WorkingDir cwd;
    SyncDevice device{"./data/science/sync"};
    FakeEditor editor;
    RecordingTransport transport;
    std::unique_ptr<EditorLink> link;
};

TEST_F(EditorLinkTest, GreetsAndAsksForEachTrackOnceInOrder)
{
    openTracks({"cam:x", "Post-brightness", "e"});
    linkUp(3);
    EXPECT_EQ(editor.greeting, "hello, synctracker!");
    EXPECT_EQ(editor.requests, (std::vector<std::string>{"cam:x", "Post-brightness", "e"}));

    // A track first asked for while linked is asked for then, and only it.
    openTracks({"late", "e"});
    ASSERT_TRUE(pump([&] { return editor.requests.size() == 4; }));
    idle(100ms);
    EXPECT_EQ(editor.requests, (std::vector<std::string>{"cam:x", "Post-brightness", "e", "late"}));
    EXPECT_TRUE(editor.rows.empty());
    EXPECT_TRUE(editor.junk.empty());
    EXPECT_EQ(editor.connections, 1);
}

TEST_F(EditorLinkTest, TheEditorsKeysReplaceTheFilesKeys)
{
    Kovra::test::writeBytes(trackPath("a"), Kovra::test::longForm({{0, 5.0f, 0}, {10, 6.0f, 0}}));
    Kovra::test::writeBytes(trackPath("b"), Kovra::test::longForm({{0, 7.0f, 0}}));
    openTracks({"a", "b"});
    ASSERT_EQ(track("a").keys.size(), 2u);

    linkUp(2);
    // Asked for, not answered yet: the frames meanwhile draw the files' keys, not empty tracks.
    EXPECT_EQ(track("a").keys.size(), 2u);
    EXPECT_EQ(track("b").keys.size(), 1u);

    editor.setKey(1, 4, 2.0f, 1);  // b: linear from 2 at row 4 ...
    editor.setKey(1, 8, 10.0f, 0); // ... to 10 at row 8
    // The editor answers in order: b's keys say a has none there.
    ASSERT_TRUE(pump([&] { return track("b").keys.size() == 2; }));
    EXPECT_TRUE(track("a").keys.empty());
    editor.setKey(0, 3, -1.0f, 0);
    ASSERT_TRUE(pump([&] { return track("b").keys.size() == 2 && track("a").keys.size() == 1; }));
    EXPECT_EQ(Kovra::evaluateTrack(track("b"), 6.0), 6.0);
    EXPECT_EQ(Kovra::evaluateTrack(track("a"), 100.0), -1.0);

    editor.setKey(1, 8, 4.0f, 0); // the same row again replaces the key
    editor.deleteKey(1, 4);
    editor.deleteKey(1, 5);       // a row without a key: nothing happens
    ASSERT_TRUE(pump([&] { return track("b").keys.size() == 1; }));
    idle(50ms);
    ASSERT_EQ(track("b").keys.size(), 1u);
    EXPECT_EQ(track("b").keys[0].row, 8);
    EXPECT_EQ(track("b").keys[0].value, 4.0f);
    EXPECT_TRUE(link->linked());
}

// Tracks the editor holds no keys for get no answer at all: once it has been
// quiet a while after the requests, or sent anything else, they are its empty
// tracks; while it answers, every track keeps its file's keys.
TEST_F(EditorLinkTest, TracksTheEditorHasNoKeysForEmptyOnceItsAnswersAreIn)
{
    for (const char* name : {"a", "b", "c"})
        Kovra::test::writeBytes(trackPath(name), Kovra::test::longForm({{0, 5.0f, 0}}));
    const std::vector<std::string> names = {"a", "b", "c"};

    struct Case {
        const char* what;
        std::function<void()> after; // what the editor does after answering a
        std::chrono::milliseconds quiet;
    };
    const std::vector<Case> cases = {
        {"it goes quiet", [] {}, 1500ms},
        {"it sets the row", [&] { editor.setRow(7); }, 60000ms},
        {"it pauses", [&] { editor.pause(true); }, 60000ms},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        SyncDevice fresh{"./data/science/sync"};
        for (const std::string& name : names)
            fresh.getTrack(name.c_str());
        EditorLink::Timing timing;
        timing.answers = test.quiet;
        EditorLink own(Kovra::resolveEditorAddress("127.0.0.1", editor.port()), fresh, transport, timing);
        const auto keysOf = [&](const char* name) { return fresh.getTrack(name).keys.size(); };
        const auto turn = [&](const std::function<bool()>& done) {
            for (int frame = 0; frame < 5000; ++frame) {
                own.poll();
                editor.service();
                if (done())
                    return true;
                std::this_thread::sleep_for(1ms);
            }
            return false;
        };
        editor.requests.clear();
        ASSERT_TRUE(turn([&] { return own.linked() && editor.requests.size() == 3; }));
        editor.setKey(0, 2, 1.0f, 0);
        ASSERT_TRUE(turn([&] { return fresh.getTrack("a").keys.size() == 1 && fresh.getTrack("a").keys[0].row == 2; }));
        EXPECT_EQ(keysOf("b"), 1u);
        EXPECT_EQ(keysOf("c"), 1u);
        test.after();
        ASSERT_TRUE(turn([&] { return keysOf("b") == 0 && keysOf("c") == 0; }));
        EXPECT_EQ(keysOf("a"), 1u);
        editor.closePlayer();
    }
}

// Each key at a new first row: put in one by one, every one moves all the
// keys after it, and the frames stopped for minutes. A million such keys into
// each of three tracks pass in seconds: each track keeps the first it can
// hold, in order, and says once that it is full; a save in their midst writes
// what came before it; the keys of another track after them all arrive.
TEST_F(EditorLinkTest, StreamsOfKeysInDescendingRowsPassWithoutHoldingTheFrames)
{
    openTracks({"a", "b", "c", "d"});
    linkUp(4);
    constexpr uint32_t kKeys = 1u << 20;
    constexpr uint32_t kHeld = 1u << 18; // the most a track takes
    for (uint32_t i = 0; i < kKeys; ++i) {
        for (uint32_t t = 0; t < 3; ++t)
            editor.setKey(t, kKeys - i, float(i), 1);
        if (i == 1000)
            editor.saveTracks();
    }
    editor.setKey(0, kKeys, -1.0f, 0); // a row it holds: changed
    editor.setKey(3, 0, 42.0f, 0);
    Kovra::test::StdoutCapture out;
    const bool arrived = pump([&] { return !track("d").keys.empty(); }, 60000ms);
    std::vector<std::string> warnings;
    for (const std::string& line : out.lines())
        if (line.rfind("WARNING", 0) == 0)
            warnings.push_back(line);
    std::sort(warnings.begin(), warnings.end()); // the tracks fill up in the order the frames take them
    ASSERT_TRUE(arrived) << track("a").keys.size() << " keys arrived";
    for (const char* name : {"a", "b", "c"}) {
        const auto& keys = track(name).keys;
        ASSERT_EQ(keys.size(), kHeld) << name;
        for (uint32_t i = 0; i < kHeld; ++i) {
            ASSERT_EQ(keys[i].row, int32_t(kKeys - kHeld + 1 + i)) << name << " " << i;
            const float value = i + 1 == kHeld && name[0] == 'a' ? -1.0f : float(kHeld - 1 - i);
            ASSERT_EQ(keys[i].value, value) << name << " " << i;
        }
    }
    std::vector<std::string> expected;
    for (const char* name : {"a", "b", "c"})
        expected.push_back(std::string("WARNING - Track \"") + name +
                           "\" holds 262144 keys, the most a track takes: the editor's keys at further rows are left out.");
    EXPECT_EQ(warnings, expected);
    std::ifstream saved(trackPath("a"), std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(saved), {}};
    EXPECT_EQ(bytes.size(), 8u + 1001u * 9u) << "the save holds the keys sent before it";
    EXPECT_TRUE(link->linked());
}

TEST_F(EditorLinkTest, RowsGoBothWaysAndPauseReachesTheTransport)
{
    openTracks({"a"});
    linkUp(1);
    // What the editor says right after greeting: pause, and where its cursor is.
    editor.pause(true);
    editor.setRow(1000);
    ASSERT_TRUE(pump([&] { return transport.seeks.size() == 1; }));
    EXPECT_EQ(transport.pauses, std::vector<bool>{true});
    EXPECT_EQ(transport.seeks, std::vector<uint32_t>{1000});

    // Playing on from the editor's row: that row is not sent back, the next ones are, each once.
    editor.pause(false);
    ASSERT_TRUE(pump([&] { return transport.pauses.size() == 2; }));
    EXPECT_FALSE(transport.pauses[1]);
    for (uint32_t row : {1000u, 1000u, 1001u, 1001u, 1001u, 1003u})
        link->playingAt(row);
    ASSERT_TRUE(pump([&] { return editor.rows.size() == 2; }));
    idle(50ms);
    EXPECT_EQ(editor.rows, (std::vector<uint32_t>{1001, 1003}));

    // A jump of the player's own is sent even when the row is the last one sent.
    link->movedTo(1003);
    link->movedTo(0);
    ASSERT_TRUE(pump([&] { return editor.rows.size() == 4; }));
    EXPECT_EQ(editor.rows, (std::vector<uint32_t>{1001, 1003, 1003, 0}));
    EXPECT_TRUE(editor.junk.empty());
}

TEST_F(EditorLinkTest, SavingWritesOnlyTheTracksWhoseBytesChange)
{
    const std::vector<Kovra::test::RawKey> keysOfA = {{0, 1.0f, 1}, {32, 2.0f, 0}};
    const std::vector<Kovra::test::RawKey> keysOfB = {{0, 3.0f, 0}};
    Kovra::test::writeBytes(trackPath("a"), Kovra::test::longForm(keysOfA));
    Kovra::test::writeBytes(trackPath("b"), Kovra::test::longForm(keysOfB));
    openTracks({"a", "b"});
    linkUp(2);

    // The editor sends what the files hold, then changes one key of b.
    editor.setKey(0, 0, 1.0f, 1);
    editor.setKey(0, 32, 2.0f, 0);
    editor.setKey(1, 0, 3.0f, 0);
    editor.setKey(1, 0, 0.25f, 2);
    struct stat before {};
    ::stat(trackPath("a").c_str(), &before);
    editor.saveTracks();
    const auto written = [&] {
        std::ifstream file(trackPath("b"), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
    };
    ASSERT_TRUE(pump([&] { return written() == Kovra::test::longForm({{0, 0.25f, 2}}); }));

    struct stat after {};
    ::stat(trackPath("a").c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino); // a's bytes did not change: not rewritten
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "data/science"), {}), 2);
    EXPECT_TRUE(link->linked());
}

TEST_F(EditorLinkTest, TracksThatCannotBeSavedAreToldOnceAndTheLinkStays)
{
    openTracks({"a", "b", "c"});
    linkUp(3);
    std::filesystem::remove_all(dir.path() / "data/science");
    Kovra::test::StdoutCapture log;
    editor.saveTracks();
    idle(300ms);
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("WARNING - 3 of 3 tracks not saved. Cannot write \"./data/science/sync_a.track", 0), 0u)
        << lines[0];
    EXPECT_EQ(lines[1], "DEBUG - Saved the tracks: 0 of 3 files changed.");
    EXPECT_TRUE(link->linked());
}

TEST_F(EditorLinkTest, WithoutAnEditorItRetriesQuietlyAndNeverWaits)
{
    openTracks({"a"});
    const uint16_t port = editor.port();
    editor.stopListening();
    Kovra::test::StdoutCapture log;
    startLink();
    idle(2500ms); // two or three attempts, each refused
    EXPECT_FALSE(link->linked());
    EXPECT_EQ(log.text(), "");

    // An editor that starts listening at any time is found within about a second.
    Kovra::test::StdoutCapture later;
    editor.listenAgain();
    ASSERT_EQ(editor.port(), port);
    ASSERT_TRUE(pump([&] { return link->linked() && editor.requests.size() == 1; }, 3000ms));
    EXPECT_EQ(later.lines(), std::vector<std::string>{"DEBUG - Connected to the editor at 127.0.0.1:" +
                                                      std::to_string(port) + "."});
}

TEST_F(EditorLinkTest, TheEditorLeavingKeepsItsKeysAndComingBackRelinks)
{
    openTracks({"a", "b"});
    linkUp(2);
    editor.setKey(0, 0, 9.0f, 0);
    ASSERT_TRUE(pump([&] { return track("a").keys.size() == 1; }));

    Kovra::test::StdoutCapture log;
    editor.closePlayer();
    editor.stopListening();
    // Rows sent towards an editor that has gone, before a read shows it: an
    // error, never a SIGPIPE (which would end this process).
    std::this_thread::sleep_for(50ms);
    for (uint32_t row = 1; row < 50; ++row)
        link->playingAt(row);
    ASSERT_TRUE(pump([&] { return !link->linked(); }));
    EXPECT_EQ(Kovra::evaluateTrack(track("a"), 0.0), 9.0);
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("WARNING - Lost the editor at 127.0.0.1:", 0), 0u) << lines[0];

    editor.listenAgain();
    ASSERT_TRUE(pump([&] { return link->linked() && editor.requests.size() == 2; }, 3000ms));
    EXPECT_EQ(editor.connections, 2);
    EXPECT_EQ(editor.requests, (std::vector<std::string>{"a", "b"}));
    // Linked again: the keys it had until the new editor answers, then the new editor's keys alone.
    EXPECT_EQ(Kovra::evaluateTrack(track("a"), 0.0), 9.0);
    editor.setKey(1, 3, 1.0f, 0);
    ASSERT_TRUE(pump([&] { return track("b").keys.size() == 1; }));
    EXPECT_TRUE(track("a").keys.empty());
}

struct Hostile {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* reason;
};

TEST_F(EditorLinkTest, AnEditorSendingWhatNoEditorSendsIsDroppedAndTheShowGoesOn)
{
    const std::vector<Hostile> cases = {
        {"unknown command", {9, 0, 0, 0}, "command 9 is unknown"},
        {"a track request with a huge length", {2, 0xff, 0xff, 0xff, 0xff, 'x'}, "command 2 is unknown"},
        {"a track never asked for", {0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0}, "track 2 was never asked for"},
        {"key type 4", {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 4}, "key type 4 is unknown"},
    };
    openTracks({"a", "b"});
    linkUp(2);
    editor.setKey(0, 0, 9.0f, 0);
    ASSERT_TRUE(pump([&] { return track("a").keys.size() == 1; }));
    int connections = editor.connections;
    for (const Hostile& hostile : cases) {
        SCOPED_TRACE(hostile.what);
        Kovra::test::StdoutCapture log;
        editor.send(hostile.bytes);
        editor.setKey(0, 0, 1.0f, 0); // after the bad bytes: never believed
        ASSERT_TRUE(pump([&] { return editor.playerLeft(); }));
        const std::vector<std::string> lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("WARNING - Lost the editor"), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(hostile.reason), std::string::npos) << lines[0];
        EXPECT_EQ(Kovra::evaluateTrack(track("a"), 0.0), 9.0);

        // It comes back a second later; the editor sends the key again, as a real one would.
        ASSERT_TRUE(pump([&] { return link->linked() && editor.connections == connections + 1; }, 3000ms));
        ++connections;
        editor.setKey(0, 0, 9.0f, 0);
        ASSERT_TRUE(pump([&] { return track("a").keys.size() == 1; }));
    }
}

TEST_F(EditorLinkTest, APeerWithAnotherGreetingIsToldOnceAndTriedAgain)
{
    openTracks({"a"});
    editor.reply = "HTTP/1.1 400 Bad Request";
    Kovra::test::StdoutCapture log;
    startLink();
    ASSERT_TRUE(pump([&] { return editor.connections == 3; }, 4000ms));
    EXPECT_FALSE(link->linked());
    EXPECT_TRUE(editor.requests.empty());
    EXPECT_EQ(log.lines(), std::vector<std::string>{"WARNING - Dropped 127.0.0.1:" + std::to_string(editor.port()) +
                                                    ": its greeting is not an editor's."});
}

TEST_F(EditorLinkTest, APeerThatNeverGreetsIsDroppedAfterAWhile)
{
    openTracks({"a"});
    editor.reply.clear();
    Kovra::test::StdoutCapture log;
    startLink({.retry = 100ms, .patience = 300ms});
    ASSERT_TRUE(pump([&] { return editor.connections == 2; }, 3000ms));
    EXPECT_FALSE(link->linked());
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("no editor's greeting came"), std::string::npos) << lines[0];
}

TEST_F(EditorLinkTest, MessagesArrivingOneByteAtATimeAllArrive)
{
    openTracks({"a", "b"});
    editor.trickle(true);
    linkUp(2);
    editor.pause(true);
    editor.setRow(77);
    editor.setKey(1, 16, 0.5f, 3);
    editor.setKey(1, 0, 0.0f, 2);
    editor.deleteKey(1, 0);
    editor.setKey(0, 0, 3.0f, 1);
    ASSERT_TRUE(pump([&] { return track("a").keys.size() == 1; }));
    EXPECT_EQ(transport.pauses, std::vector<bool>{true});
    EXPECT_EQ(transport.seeks, std::vector<uint32_t>{77});
    ASSERT_EQ(track("b").keys.size(), 1u);
    EXPECT_EQ(track("b").keys[0].row, 16);
    EXPECT_EQ(track("b").keys[0].type, 3);
    EXPECT_TRUE(link->linked());
}

} // namespace
