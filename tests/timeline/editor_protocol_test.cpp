// The editor's wire format, decoded and encoded without a socket. The expected
// bytes are spelled out here by hand, big-endian, as the editor puts them.
#include "timeline/editor_protocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using Kovra::EditorCommand;
using Kovra::EditorDecoder;
using Kovra::EditorMessage;

namespace {

using Bytes = std::vector<uint8_t>;

// One byte per character and no terminating zero, so "hello, demo!" becomes 12 bytes.
Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// The left side is taken by value, so a chain of + grows a copy and the shared constants stay as
// they are.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Bytes kGreeting = text("hello, demo!");
// SET_KEY track 2, row 0x10203, value 1.5f (0x3fc00000), smooth.
const Bytes kSetKey = {0, 0, 0, 0, 2, 0, 1, 2, 3, 0x3f, 0xc0, 0, 0, 2};
// DELETE_KEY track 1, row 7.
const Bytes kDeleteKey = {1, 0, 0, 0, 1, 0, 0, 0, 7};
// SET_ROW 0x01020304.
const Bytes kSetRow = {3, 1, 2, 3, 4};
// The second byte is the paused flag: 1 pauses, 0 in the next constant plays on. Both share
// command byte 4.
const Bytes kPause = {4, 1};
const Bytes kPlay = {4, 0};
const Bytes kSave = {5};

// Must stay below its parts: constants in one file are initialized from top to bottom, and a part
// defined later would still be empty here. The sum is 12 + 14 + 9 + 5 + 2 + 2 + 1 = 45 bytes.
const Bytes kAll = kGreeting + kSetKey + kDeleteKey + kSetRow + kPause + kPlay + kSave;

void expectAllSix(const std::vector<EditorMessage>& messages)
{
    // A wrong count ends this helper before the indexing below can run past the vector. It returns
    // only from the helper, not from the calling test.
    ASSERT_EQ(messages.size(), 6u);
    EXPECT_EQ(messages[0].command, EditorCommand::SetKey);
    EXPECT_EQ(messages[0].track, 2u);
    EXPECT_EQ(messages[0].key.row, 0x10203);
    EXPECT_EQ(messages[0].key.value, 1.5f);
    EXPECT_EQ(messages[0].key.type, 2);
    EXPECT_EQ(messages[1].command, EditorCommand::DeleteKey);
    EXPECT_EQ(messages[1].track, 1u);
    EXPECT_EQ(messages[1].key.row, 7);
    EXPECT_EQ(messages[2].command, EditorCommand::SetRow);
    EXPECT_EQ(messages[2].row, 0x01020304u);
    EXPECT_EQ(messages[3].command, EditorCommand::Pause);
    EXPECT_TRUE(messages[3].paused);
    EXPECT_EQ(messages[4].command, EditorCommand::Pause);
    EXPECT_FALSE(messages[4].paused);
    EXPECT_EQ(messages[5].command, EditorCommand::SaveTracks);
}

TEST(EditorDecoder, DecodesEveryMessageAfterTheGreeting)
{
    EditorDecoder decoder;
    std::vector<EditorMessage> messages;
    // The 3 is how many tracks the editor may name, so tracks 0 to 2 are accepted and track 3 is
    // refused further down.
    ASSERT_TRUE(decoder.feed(kAll.data(), kAll.size(), 3, messages)) << decoder.error();
    EXPECT_TRUE(decoder.greeted());
    expectAllSix(messages);
}

TEST(EditorDecoder, PiecesOfAnySizeGiveTheSameMessages)
{
    // Size 1 cuts between every two bytes. Size 15 is longer than the longest message, the 14
    // bytes of SET_KEY, so one piece can also end one message and begin another.
    for (std::size_t piece = 1; piece <= 15; ++piece) {
        SCOPED_TRACE("pieces of " + std::to_string(piece) + " bytes");
        EditorDecoder decoder;
        std::vector<EditorMessage> messages;
        for (std::size_t at = 0; at < kAll.size(); at += piece) {
            // The last piece may be shorter: with pieces of 14 the fourth starts at 42 and has
            // only 3 bytes left.
            const std::size_t size = std::min(piece, kAll.size() - at);
            ASSERT_TRUE(decoder.feed(kAll.data() + at, size, 3, messages)) << decoder.error();
        }
        expectAllSix(messages);
    }
}

TEST(EditorDecoder, AHalfMessageWaitsForItsRest)
{
    EditorDecoder decoder;
    std::vector<EditorMessage> messages;
    // 13 of the 14 bytes of SET_KEY, so only the key type is missing.
    const Bytes start = kGreeting + Bytes(kSetKey.begin(), kSetKey.begin() + 13);
    ASSERT_TRUE(decoder.feed(start.data(), start.size(), 3, messages));
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(decoder.midMessage());
    ASSERT_TRUE(decoder.feed(&kSetKey[13], 1, 3, messages));
    EXPECT_FALSE(decoder.midMessage());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].key.type, 2);
}

// One stream that must be refused. The reason is searched for inside the error text, so the rest
// of the wording is free to change.
struct BadStream {
    const char* what;
    Bytes bytes;
    const char* reason; // a part of the error
    std::size_t goodBefore; // whole messages decoded before the bad one
};

TEST(EditorDecoder, RejectsWhatNoEditorSends)
{
    // Several cases sit just past a limit: type 4 after 0 to 3, track 3 when three are known, row
    // 0x80000000 one above the largest int32_t. The cut greeting has only 9 bytes, so a mismatch
    // must be noticed before all 12 have arrived.
    const std::vector<BadStream> cases = {
        {"another greeting", text("hello, demo?"), "greeting", 0},
        {"a greeting cut short by other bytes", text("hello, d") + Bytes{0}, "greeting", 0},
        {"an unknown command", kGreeting + kSetRow + Bytes{9}, "command 9", 1},
        {"the largest command byte", kGreeting + Bytes{255, 0, 0}, "command 255", 0},
        // Only the player asks for tracks: a request from the editor is no message, whatever its length.
        {"a track request with a huge length", kGreeting + Bytes{2, 0xff, 0xff, 0xff, 0xff}, "command 2", 0},
        {"key type 4", kGreeting + Bytes{0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 4}, "type 4", 0},
        {"key type 255", kGreeting + Bytes{0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 255}, "type 255", 0},
        {"a key on a track never asked for", kGreeting + Bytes{0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0, 0},
         "track 3", 0},
        {"a deletion on a track never asked for", kGreeting + kPause + Bytes{1, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0},
         "track 4294967295", 1},
        {"a key row beyond the player's rows", kGreeting + Bytes{0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0},
         "row 2147483648", 0},
        {"a key value of NaN", kGreeting + kPause + Bytes{0, 0, 0, 0, 1, 0, 0, 0, 1, 0x7f, 0xc0, 0, 0, 1},
         "not a finite number", 1},
        {"a key value of minus infinity", kGreeting + Bytes{0, 0, 0, 0, 0, 0, 0, 0, 1, 0xff, 0x80, 0, 0, 0},
         "not a finite number", 0},
    };
    for (const BadStream& bad : cases) {
        SCOPED_TRACE(bad.what);
        EditorDecoder decoder;
        std::vector<EditorMessage> messages;
        EXPECT_FALSE(decoder.feed(bad.bytes.data(), bad.bytes.size(), 3, messages));
        EXPECT_TRUE(decoder.failed());
        EXPECT_NE(decoder.error().find(bad.reason), std::string::npos) << decoder.error();
        // Messages decoded before the bad one stay in the vector although feed returned false.
        EXPECT_EQ(messages.size(), bad.goodBefore);
        // Once failed, it stays failed: nothing after the bad bytes is believed.
        EXPECT_FALSE(decoder.feed(kSave.data(), kSave.size(), 3, messages));
        EXPECT_EQ(messages.size(), bad.goodBefore);
    }
}

TEST(EditorDecoder, AcceptsTheLastKnownTrackAndEveryKeyType)
{
    // The counter is a uint8_t because a braced list of bytes refuses a variable int as a
    // narrowing conversion.
    for (uint8_t type = 0; type < 4; ++type) {
        EditorDecoder decoder;
        std::vector<EditorMessage> messages;
        // The largest finite float, negative: a value is taken as its bits.
        const Bytes bytes = kGreeting + Bytes{0, 0, 0, 0, 2, 0x7f, 0xff, 0xff, 0xff, 0xff, 0x7f, 0xff, 0xff, type};
        ASSERT_TRUE(decoder.feed(bytes.data(), bytes.size(), 3, messages)) << decoder.error();
        ASSERT_EQ(messages.size(), 1u);
        // The largest row that fits; one more is the row refused in the test above.
        EXPECT_EQ(messages[0].key.row, 0x7fffffff);
        // The bits are 0xff7fffff. The next pattern, 0xff800000, is minus infinity and is refused.
        EXPECT_EQ(messages[0].key.value, -std::numeric_limits<float>::max());
        EXPECT_EQ(messages[0].key.type, type);
    }
}

TEST(EditorEncoder, SpeaksTheEditorsBytes)
{
    Bytes out;
    Kovra::appendPlayerGreeting(out);
    EXPECT_EQ(out, text("hello, synctracker!"));
    EXPECT_EQ(out.size(), 19u);

    // The append functions add to what is already there, so the buffer is emptied between checks.
    out.clear();
    Kovra::appendGetTrack(out, "Post-brightness");
    // The name's length, 15, goes first as four bytes, then the name without a terminating zero.
    EXPECT_EQ(out, Bytes({2, 0, 0, 0, 15}) + text("Post-brightness"));

    out.clear();
    Kovra::appendSetRow(out, 0x01020304);
    Kovra::appendSetRow(out, 0);
    // Five bytes per call, the second message directly behind the first.
    EXPECT_EQ(out, Bytes({3, 1, 2, 3, 4, 3, 0, 0, 0, 0}));
}

} // namespace
