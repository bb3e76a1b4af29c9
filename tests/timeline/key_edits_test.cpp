// Edits applied in one pass give exactly what applying them one by one gives,
// whatever their order, and a track stops growing at its limit.
#include "timeline/key_edits.h"
#include "timeline/track_file.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using Kovra::KeyEdit;
using Kovra::SyncKey;
using Kovra::SyncTrackData;

// Keeps the order of the keys, so comparing with a list also checks that the track is sorted by
// row.
std::vector<int32_t> rowsOf(const SyncTrackData& track)
{
    std::vector<int32_t> rows;
    for (const SyncKey& key : track.keys)
        rows.push_back(key.row);
    return rows;
}

// Values are compared exactly, which works because the tests only use small whole numbers that a
// float holds without rounding.
bool sameKeys(const SyncTrackData& a, const SyncTrackData& b)
{
    if (a.keys.size() != b.keys.size())
        return false;
    for (std::size_t i = 0; i < a.keys.size(); ++i)
        if (a.keys[i].row != b.keys[i].row || a.keys[i].value != b.keys[i].value || a.keys[i].type != b.keys[i].type)
            return false;
    return true;
}

TEST(KeyEdits, OnePassGivesWhatEditsOneByOneGive)
{
    // A fixed seed repeats the same rounds on each run, so the round number in a failure can be
    // found again.
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        SyncTrackData start;
        // Few rows, so edits meet keys and each other: replace, remove, add.
        std::uniform_int_distribution<int32_t> row(-5, 40);
        // From 0 to 19 keys to start with; every twentieth round starts from an empty track.
        for (int i = 0; i < round % 20; ++i)
            Kovra::setKey(start, {row(random), float(i), i % 4});
        std::vector<KeyEdit> edits;
        const int count = 1 + round % 50;
        // Values start at 100, above those of the starting keys, and differ from edit to edit, so
        // a wrong winner among edits of one row shows up.
        for (int i = 0; i < count; ++i)
            edits.push_back({{row(random), float(100 + i), i % 3}, random() % 3 == 0});

        SyncTrackData oneByOne = start;
        for (const KeyEdit& edit : edits) {
            if (edit.remove)
                Kovra::deleteKey(oneByOne, edit.key.row);
            else
                Kovra::setKey(oneByOne, edit.key);
        }
        SyncTrackData batched = start;
        std::vector<KeyEdit> copy = edits;
        // Rows -5 to 40 allow at most 46 keys, far below the limit of 1000, so no edit may be
        // refused.
        EXPECT_EQ(Kovra::applyKeyEdits(batched, copy, 1000), 0u);
        ASSERT_TRUE(sameKeys(batched, oneByOne)) << "round " << round;
    }
}

// At its limit a track keeps the new rows that came first, however the same
// edits are cut into batches.
TEST(KeyEdits, WhatAFullTrackKeepsDoesNotDependOnTheBatches)
{
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        std::uniform_int_distribution<int32_t> row(0, 60);
        std::vector<KeyEdit> edits;
        // The remove flag is left out, so these edits only set keys and the track never shrinks.
        for (int i = 0; i < 80; ++i)
            edits.push_back({{row(random), float(i), 0}});
        // Limits from 1 to 30, against 80 edits spread over 61 possible rows, so tracks fill up.
        const std::size_t limit = 1 + std::size_t(round % 30);
        SyncTrackData whole;
        std::vector<KeyEdit> all = edits;
        Kovra::applyKeyEdits(whole, all, limit);
        SyncTrackData cut;
        for (std::size_t from = 0; from < edits.size();) {
            // Batches of 1 to 17 edits, the last one cut to what is left.
            const std::size_t size = std::min<std::size_t>(1 + random() % 17, edits.size() - from);
            std::vector<KeyEdit> batch(edits.begin() + long(from), edits.begin() + long(from + size));
            Kovra::applyKeyEdits(cut, batch, limit);
            from += size;
        }
        EXPECT_EQ(rowsOf(cut), rowsOf(whole)) << "round " << round;
        EXPECT_LE(whole.keys.size(), limit);
    }
}

TEST(KeyEdits, ATrackAtItsLimitTakesNoNewRowsButChangesItsOwn)
{
    // The rows are what the track must hold afterwards, and refused is the count applyKeyEdits
    // must return. In the last case removing row 20 frees no place within the same pass: the track
    // came in with 3 of 4 keys, so row 1 gets in while 2 and 3 are refused, although only 3 keys
    // remain at the end.
    struct Case { const char* what; std::vector<KeyEdit> edits; std::vector<int32_t> rows; std::size_t refused; };
    // The track holds rows 10, 20, 30; it may hold 4.
    for (const Case& c : {
             Case{"one new row fits", {{{5, 1, 0}}}, {5, 10, 20, 30}, 0},
             Case{"the second does not", {{{5, 1, 0}}, {{40, 1, 0}}}, {5, 10, 20, 30}, 1},
             Case{"the first to arrive", {{{9, 1, 0}}, {{8, 1, 0}}, {{7, 1, 0}}, {{6, 1, 0}}}, {9, 10, 20, 30}, 3},
             Case{"replacing and removing always work",
                  {{{10, 2, 0}}, {{20, 0, 0}, true}, {{1, 1, 0}}, {{2, 1, 0}}, {{3, 1, 0}}}, {1, 10, 30}, 2},
         }) {
        SyncTrackData track;
        for (int32_t row : {10, 20, 30})
            Kovra::setKey(track, {row, 0.0f, 0});
        std::vector<KeyEdit> edits = c.edits;
        EXPECT_EQ(Kovra::applyKeyEdits(track, edits, 4), c.refused) << c.what;
        EXPECT_EQ(rowsOf(track), c.rows) << c.what;
    }
}

} // namespace
