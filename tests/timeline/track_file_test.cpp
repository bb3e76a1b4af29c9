// Track files: our 8-byte count form, the 4-byte form of current GNU Rocket,
// and files that contradict themselves.
#include "tests/timeline/sound_files.h"
#include "tests/timeline/track_bytes.h"
#include "timeline/track_file.h"

#include "tests/support/capture_stdout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <sys/stat.h>
#include <unistd.h>

using Kovra::SyncKey;
using Kovra::test::longForm;
using Kovra::test::RawKey;
using Kovra::test::shortForm;

namespace {

const std::vector<RawKey> kTwo = {{0, 0.5f, 1}, {-12, -2.25f, -3}};

void expectTheTwoKeys(const std::vector<SyncKey>& keys)
{
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].row, 0);
    EXPECT_EQ(keys[0].value, 0.5f);
    EXPECT_EQ(keys[0].type, 1);
    EXPECT_EQ(keys[1].row, -12);
    EXPECT_EQ(keys[1].value, -2.25f);
    EXPECT_EQ(keys[1].type, -3); // the type byte is signed
}

TEST(TrackFile, ReadsTheLongForm)
{
    expectTheTwoKeys(Kovra::decodeTrackFile(longForm(kTwo)));
}

TEST(TrackFile, HighHalfOfTheCountIsIgnored)
{
    expectTheTwoKeys(Kovra::decodeTrackFile(longForm(2, 0xdeadbeef, kTwo)));
    expectTheTwoKeys(Kovra::decodeTrackFile(longForm(2, 0xffffffff, kTwo)));
}

TEST(TrackFile, ReadsTheShortFormOfCurrentRocket)
{
    // Rocket writes its keys in row order.
    const std::vector<SyncKey> keys = Kovra::decodeTrackFile(shortForm(2, {kTwo[1], kTwo[0]}));
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].row, -12);
    EXPECT_EQ(keys[0].value, -2.25f);
    EXPECT_EQ(keys[0].type, -3);
    EXPECT_EQ(keys[1].row, 0);
    EXPECT_EQ(keys[1].value, 0.5f);
    EXPECT_TRUE(Kovra::decodeTrackFile(shortForm(0, {})).empty());
    ASSERT_EQ(Kovra::decodeTrackFile(shortForm(1, {{7, 1.0f, 0}})).size(), 1u);
}

TEST(TrackFile, WritesTheLongFormByteForByte)
{
    const std::vector<SyncKey> keys = {{0, 0.5f, 1}, {-12, -2.25f, -3}};
    EXPECT_EQ(Kovra::encodeTrackFile(keys), longForm(kTwo));
    EXPECT_EQ(Kovra::encodeTrackFile({}), longForm({}));
}

TEST(TrackFile, WrittenKeysReadBackTheSame)
{
    std::vector<SyncKey> keys;
    for (int32_t i = 0; i < 300; ++i)
        keys.push_back({i * 3 - 100, std::bit_cast<float>(0x3f800000u + uint32_t(i) * 7919u), i % 4});
    const std::vector<SyncKey> back = Kovra::decodeTrackFile(Kovra::encodeTrackFile(keys));
    ASSERT_EQ(back.size(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(back[i].row, keys[i].row);
        EXPECT_EQ(std::bit_cast<uint32_t>(back[i].value), std::bit_cast<uint32_t>(keys[i].value));
        EXPECT_EQ(back[i].type, keys[i].type);
    }
}

struct BrokenCase {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t keysRead;
};

void PrintTo(const BrokenCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t drop)
{
    bytes.resize(bytes.size() - drop);
    return bytes;
}

std::vector<uint8_t> padded(std::vector<uint8_t> bytes, size_t extra)
{
    bytes.insert(bytes.end(), extra, 0x55);
    return bytes;
}

const std::vector<RawKey> kThree = {{0, 1.0f, 0}, {5, 2.0f, 1}, {9, 3.0f, 2}};

class BrokenTrackFile : public testing::TestWithParam<BrokenCase> {};

// Only complete keys the bytes really hold are read, and never more than the count claims.
TEST_P(BrokenTrackFile, ReadsOnlyTheKeysTheBytesHold)
{
    const BrokenCase& c = GetParam();
    const std::vector<SyncKey> keys = Kovra::decodeTrackFile(c.bytes);
    ASSERT_EQ(keys.size(), c.keysRead);
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].row, kThree[i].row);
        EXPECT_EQ(keys[i].value, kThree[i].value);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenTrackFile, testing::Values(
    BrokenCase{"empty file", {}, 0},
    BrokenCase{"three bytes", {3, 0, 0}, 0},
    BrokenCase{"count cut short", {1, 0, 0, 0, 0, 0}, 0},
    BrokenCase{"count of zero before keys", longForm(0, 0, kThree), 0},
    BrokenCase{"negative count", longForm(0xffffffff, 0, kThree), 0},
    BrokenCase{"most negative count", longForm(0x80000000, 0, kThree), 0},
    BrokenCase{"count larger than the keys", longForm(7, 0, kThree), 3},
    BrokenCase{"huge count, no keys", longForm(0x7fffffff, 0, {}), 0},
    BrokenCase{"huge count in sixteen bytes", padded(longForm(0x7fffffff, 0, {}), 8), 0},
    BrokenCase{"last key cut", cut(longForm(kThree), 3), 2},
    BrokenCase{"last key missing its type", cut(longForm(kThree), 1), 2},
    BrokenCase{"bytes after the keys", padded(longForm(kThree), 3), 3},
    BrokenCase{"count smaller than the keys", longForm(1, 0, kThree), 1},
    BrokenCase{"short form, negative count", shortForm(0xfffffffe, kThree), 0},
    // Our form with a few bytes more or less is never taken for the 4-byte
    // form: 5 more bytes (or 14) and 4 or 13 fewer fit its size.
    BrokenCase{"five bytes after the keys", padded(longForm(kThree), 5), 3},
    BrokenCase{"fourteen bytes after the keys", padded(longForm(kThree), 14), 3},
    BrokenCase{"last key cut by thirteen bytes", cut(longForm(kThree), 13), 1},
    BrokenCase{"count over the keys, cut to a short-form size", cut(longForm(7, 0, kThree), 4), 2}
));

// The 4-byte form is read only when its size, its count and its row order agree.
TEST(TrackFile, ShortFormThatContradictsItselfIsReadAsOurs)
{
    // 4 + 27 bytes, count 9: read as the 8-byte form, whose keys start at byte 8.
    const std::vector<SyncKey> keys = Kovra::decodeTrackFile(shortForm(9, kThree));
    EXPECT_EQ(keys.size(), 2u);
    // Rows out of order in 4 + 9N bytes with the count N: not the 4-byte form either.
    const std::vector<RawKey> unordered = {{5, 1.0f, 0}, {3, 2.0f, 0}};
    EXPECT_EQ(Kovra::decodeTrackFile(shortForm(2, unordered)).size(), 1u);
}

// The show's end track with bytes appended still ends the show at its row.
TEST(TrackFile, EndTrackWithTrailingBytesStillReachesItsLastKey)
{
    const std::vector<RawKey> end = {{0, 0.0f, 0}, {4896, 42.0f, 0}};
    for (size_t extra : {0u, 1u, 4u, 5u, 8u, 14u}) {
        Kovra::SyncTrackData track{"e", Kovra::decodeTrackFile(padded(longForm(end), extra))};
        EXPECT_EQ(Kovra::evaluateTrack(track, 4896.0), 42.0) << extra << " bytes appended";
    }
    // Cut by four bytes, it has the size and the count of the 4-byte form, but
    // not its row order: its one complete key is read, not garbage.
    const std::vector<SyncKey> cutKeys = Kovra::decodeTrackFile(cut(longForm(end), 4));
    ASSERT_EQ(cutKeys.size(), 1u);
    EXPECT_EQ(cutKeys[0].row, 0);
    EXPECT_EQ(cutKeys[0].value, 0.0f);
}

TEST(TrackFile, ReadsAFileFromDisk)
{
    Kovra::test::ScratchDir dir;
    Kovra::test::writeBytes(dir.file("two.track"), longForm(kTwo));
    const std::optional<std::vector<SyncKey>> keys = Kovra::readTrackFile(dir.file("two.track"));
    ASSERT_TRUE(keys.has_value());
    expectTheTwoKeys(*keys);
}

TEST(TrackFile, ReadsTheShortFormFromDisk)
{
    Kovra::test::ScratchDir dir;
    Kovra::test::writeBytes(dir.file("short.track"), shortForm(2, {{0, 0.5f, 1}, {12, -2.25f, 0}}));
    const std::optional<std::vector<SyncKey>> keys = Kovra::readTrackFile(dir.file("short.track"));
    ASSERT_TRUE(keys.has_value());
    ASSERT_EQ(keys->size(), 2u);
    EXPECT_EQ((*keys)[1].row, 12);
}

TEST(TrackFile, MissingFileIsNotReadAndNotAnnounced)
{
    Kovra::test::ScratchDir dir;
    Kovra::test::StdoutCapture out;
    EXPECT_FALSE(Kovra::readTrackFile(dir.file("missing.track")).has_value());
    EXPECT_EQ(out.text(), "");
}

// A folder, a FIFO or a device under a track's name is refused with one ERROR
// line, at once: it never blocks start-up or reads without end.
TEST(TrackFile, NonRegularFilesAreRefusedInOneErrorLine)
{
    Kovra::test::ScratchDir dir;
    const std::string fifo = dir.file("fifo.track");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {dir.path().string(), fifo, std::string("/dev/zero")}) {
        Kovra::test::StdoutCapture out;
        EXPECT_FALSE(Kovra::readTrackFile(path).has_value()) << path;
        const std::vector<std::string> lines = out.lines();
        ASSERT_EQ(lines.size(), 1u) << path;
        EXPECT_THAT(lines[0], testing::StartsWith("ERROR - Track file " + path + " not read: ")) << path;
    }
}

// Only what the count needs is read: a huge file that claims one key is
// read as one key, without touching the rest of it.
TEST(TrackFile, ReadsOnlyWhatTheCountNeeds)
{
    Kovra::test::ScratchDir dir;
    const std::string path = dir.file("huge.track");
    Kovra::test::writeBytes(path, longForm({{3, 1.5f, 0}}));
    // 64 GiB, almost all of it a hole that takes no disk space.
    ASSERT_EQ(truncate(path.c_str(), off_t(64) << 30), 0);
    const Kovra::TrackFileRead read = Kovra::loadTrackFile(path);
    ASSERT_TRUE(read.keys.has_value());
    ASSERT_EQ(read.keys->size(), 1u);
    EXPECT_EQ((*read.keys)[0].value, 1.5f);
}

TEST(TrackFile, TypeNames)
{
    EXPECT_STREQ(Kovra::syncKeyTypeName(0), "step");
    EXPECT_STREQ(Kovra::syncKeyTypeName(1), "linear");
    EXPECT_STREQ(Kovra::syncKeyTypeName(2), "smooth");
    EXPECT_STREQ(Kovra::syncKeyTypeName(3), "ramp");
    EXPECT_STREQ(Kovra::syncKeyTypeName(4), "other");
    EXPECT_STREQ(Kovra::syncKeyTypeName(-1), "other");
}

} // namespace
