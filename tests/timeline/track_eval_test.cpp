// The value of a track at a fractional row.
#include "timeline/end_of_show.h"
#include "timeline/track_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

using Kovra::SyncKey;
using Kovra::SyncTrackData;

namespace {

constexpr int32_t S = 0, L = 1, M = 2, R = 3; // step, linear, smooth, ramp

SyncTrackData track(std::vector<SyncKey> keys)
{
    SyncTrackData data;
    data.name = "t";
    data.keys = std::move(keys);
    return data;
}

struct EvalCase {
    const char* name;
    std::vector<SyncKey> keys;
    double row;
    double expected;
};

void PrintTo(const EvalCase& c, std::ostream* os)
{
    *os << c.name << " at row " << c.row;
}

class EvaluateTrack : public testing::TestWithParam<EvalCase> {};

TEST_P(EvaluateTrack, GivesTheKeysValueOrTheInterpolation)
{
    const EvalCase& c = GetParam();
    EXPECT_EQ(Kovra::evaluateTrack(track(c.keys), c.row), c.expected);
}

const std::vector<SyncKey> kLinearThenStep = {{0, 0.0f, L}, {10, 1.0f, S}};
const std::vector<SyncKey> kThree = {{0, 0.0f, L}, {10, 10.0f, L}, {20, 0.0f, S}};

INSTANTIATE_TEST_SUITE_P(Cases, EvaluateTrack, testing::Values(
    EvalCase{"linear between", kLinearThenStep, 2.5, 0.25},
    EvalCase{"before the first key", kLinearThenStep, -3.0, 0.0},
    EvalCase{"on the last key", kLinearThenStep, 10.0, 1.0},
    EvalCase{"just after the last key", kLinearThenStep, 10.7, 1.0},
    EvalCase{"long after the last key", kLinearThenStep, 5000.0, 1.0},
    EvalCase{"smooth halfway", {{0, 0.0f, M}, {10, 1.0f, S}}, 5.0, 0.5},
    EvalCase{"ramp halfway", {{0, 0.0f, R}, {10, 1.0f, S}}, 5.0, 0.25},
    EvalCase{"step on its key", {{0, 0.0f, S}, {10, 1.0f, S}}, 0.0, 0.0},
    EvalCase{"step just below the next key", {{0, 0.0f, S}, {10, 1.0f, S}}, 9.999, 0.0},
    EvalCase{"exact hit already on its way", {{4, 2.0f, L}, {8, 6.0f, S}}, 4.5, 2.5},
    EvalCase{"exact hit on a middle key", kThree, 10.5, 9.5},
    EvalCase{"second stretch", kThree, 15.0, 5.0},
    EvalCase{"first stretch of three", kThree, 7.25, 7.25},
    EvalCase{"single key before", {{5, 3.0f, L}}, -100.0, 3.0},
    EvalCase{"single key on", {{5, 3.0f, L}}, 5.0, 3.0},
    EvalCase{"single key after", {{5, 3.0f, L}}, 1e6, 3.0},
    EvalCase{"no keys", {}, 12.0, 0.0},
    EvalCase{"type 7 stretch", {{0, 4.0f, 7}, {10, 1.0f, S}}, 5.0, 0.0},
    EvalCase{"type 7 on its own key", {{0, 4.0f, 7}, {10, 1.0f, S}}, 0.0, 0.0},
    EvalCase{"negative type stretch", {{0, 4.0f, -1}, {10, 1.0f, S}}, 5.0, 0.0},
    EvalCase{"type 7 as the last key is never used", {{0, 4.0f, S}, {10, 1.0f, 7}}, 11.0, 1.0},
    EvalCase{"type 7 before the first key", {{0, 4.0f, 7}, {10, 1.0f, S}}, -1.0, 4.0},
    // floor, not truncation: -0.5 lies in the stretch before row 0.
    EvalCase{"negative fractional row floors", {{-10, 0.0f, S}, {0, 5.0f, L}, {10, 15.0f, S}}, -0.5, 0.0},
    EvalCase{"rows beyond int32", kLinearThenStep, 1e12, 1.0},
    EvalCase{"rows below int32", kLinearThenStep, -1e12, 0.0},
    // The whole int32 span: the row difference must not overflow.
    EvalCase{"keys at the int32 ends", {{std::numeric_limits<int32_t>::min(), 0.0f, L},
                                        {std::numeric_limits<int32_t>::max(), 1.0f, S}},
             -0.5, 0.5}
));

// The step between keys is a single-precision difference widened to double,
// the position t a double from the fractional row.
TEST(EvaluateTrackPrecision, EachTypeUsesTheSinglePrecisionStep)
{
    const float v0 = 0.1f, v1 = 0.3f;
    const double d = double(v1 - v0);
    ASSERT_NE(d, double(v1) - double(v0)); // the case tells the two precisions apart
    const double row = 3.3;
    const double t = (row - 1) / double(7 - 1);
    const double expected[] = {
        double(v0),
        double(v0) + d * t,
        double(v0) + d * ((3.0 - t * 2.0) * (t * t)),
        double(v0) + d * std::pow(t, 2.0),
    };
    for (int32_t type = 0; type < 4; ++type) {
        SCOPED_TRACE(type);
        EXPECT_EQ(Kovra::evaluateTrack(track({{1, v0, type}, {7, v1, S}}), row), expected[type]);
    }
}

// Keys out of order or on the same row come from broken files: any answer will
// do, but every lookup stays inside the keys (the sanitizer build checks it).
TEST(EvaluateTrackRobustness, KeysOutOfOrderStayInBounds)
{
    const SyncTrackData shuffled = track({{10, 1.0f, L}, {0, 5.0f, L}, {5, 2.0f, M}, {5, 3.0f, R}, {-4, 0.0f, L}});
    for (double row = -20.0; row <= 20.0; row += 0.25)
        Kovra::evaluateTrack(shuffled, row);
    EXPECT_EQ(Kovra::evaluateTrack(shuffled, -100.0), 1.0);
    EXPECT_EQ(Kovra::evaluateTrack(shuffled, 100.0), 0.0);
}

TEST(EvaluateTrackRobustness, NotANumberRowReadsTheFirstKey)
{
    EXPECT_EQ(Kovra::evaluateTrack(track(kLinearThenStep), std::nan("")), 0.0);
}

// ---- live edits ----------------------------------------------------------------

std::vector<int32_t> rowsOf(const SyncTrackData& data)
{
    std::vector<int32_t> rows;
    for (const SyncKey& key : data.keys)
        rows.push_back(key.row);
    return rows;
}

TEST(TrackEdits, SetKeyKeepsRowsInOrderAndReplacesARowsKey)
{
    SyncTrackData edited = track({{0, 0.0f, L}, {10, 1.0f, S}});
    Kovra::setKey(edited, {5, 4.0f, S});   // between
    Kovra::setKey(edited, {-3, 7.0f, S});  // before the first
    Kovra::setKey(edited, {20, 2.0f, S});  // after the last
    Kovra::setKey(edited, {10, 9.0f, L});  // on a row that has a key
    EXPECT_EQ(rowsOf(edited), (std::vector<int32_t>{-3, 0, 5, 10, 20}));
    EXPECT_EQ(edited.keys[3].value, 9.0f);
    EXPECT_EQ(edited.keys[3].type, L);
    // The lookup sees the edit at once: the stretch from 10 is now linear to 20.
    EXPECT_EQ(Kovra::evaluateTrack(edited, 15.0), 5.5);
    EXPECT_EQ(Kovra::evaluateTrack(edited, 7.0), 4.0);
}

TEST(TrackEdits, DeleteKeyRemovesOnlyThatRow)
{
    SyncTrackData edited = track({{0, 0.0f, L}, {5, 4.0f, S}, {10, 1.0f, S}});
    Kovra::deleteKey(edited, 5);
    EXPECT_EQ(rowsOf(edited), (std::vector<int32_t>{0, 10}));
    EXPECT_EQ(Kovra::evaluateTrack(edited, 5.0), 0.5);
    for (int32_t missing : {5, -1, 3, 11}) // rows without a key: nothing happens
        Kovra::deleteKey(edited, missing);
    EXPECT_EQ(rowsOf(edited), (std::vector<int32_t>{0, 10}));
    Kovra::deleteKey(edited, 0);
    Kovra::deleteKey(edited, 10);
    EXPECT_TRUE(edited.keys.empty());
    Kovra::deleteKey(edited, 10);
    EXPECT_EQ(Kovra::evaluateTrack(edited, 3.0), 0.0);
}

} // namespace

// Where "e" ends the show: the first quarter row, searched no further than the
// last row a clock can reach, however far away a key lies.
TEST(EndOfShowRow, FirstQuarterRowWithinTheSearchedSpan)
{
    struct Case {
        const char* name;
        std::vector<SyncKey> keys;
        double lastRow;
        std::optional<double> expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"step to 42", {{0, 0.0f, S}, {4896, 42.0f, S}}, 5120.0, 4896.0},
        {"linear reaches 41.5 between rows", {{0, 0.0f, L}, {83, 83.0f, S}}, 5120.0, 41.5},
        {"never", {{0, 41.4f, S}, {10, 42.5f, S}}, 5120.0, std::nullopt},
        {"NaN", {{0, nan, S}}, 5120.0, std::nullopt},
        {"beyond the music", {{0, 0.0f, S}, {6000, 42.0f, S}}, 5120.0, std::nullopt},
        {"a key two billion rows away", {{0, 0.0f, S}, {2000000000, 42.0f, S}}, 5120.0, std::nullopt},
        {"no keys", {}, 5120.0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Kovra::endOfShowRow(track(c.keys), c.lastRow), c.expected) << c.name;
}
