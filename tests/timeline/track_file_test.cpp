// Track files: our 8-byte count form, the 4-byte form of current GNU Rocket,
// and files that contradict themselves.
#include "tests/timeline/sound_files.h"
#include "tests/timeline/track_bytes.h"
#include "timeline/sync.h"

#include <gtest/gtest.h>

#include <bit>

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
    expectTheTwoKeys(Kovra::decodeTrackFile(shortForm(2, kTwo)));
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
    BrokenCase{"short form, count larger than the keys", shortForm(9, kThree), 3},
    BrokenCase{"short form, negative count", shortForm(0xfffffffe, kThree), 0}
));

TEST(TrackFile, ReadsAFileFromDisk)
{
    Kovra::test::ScratchDir dir;
    Kovra::test::writeBytes(dir.file("two.track"), longForm(kTwo));
    const std::optional<std::vector<SyncKey>> keys = Kovra::readTrackFile(dir.file("two.track"));
    ASSERT_TRUE(keys.has_value());
    expectTheTwoKeys(*keys);
}

TEST(TrackFile, MissingFileOrFolderIsNotReadable)
{
    Kovra::test::ScratchDir dir;
    EXPECT_FALSE(Kovra::readTrackFile(dir.file("missing.track")).has_value());
    EXPECT_FALSE(Kovra::readTrackFile(dir.path().string()).has_value());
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
