/*
 * Exercises the setup dialog's rules without opening a window: a record of options goes into a
 * logic object, display modes are passed to it, and the tests read back its list, tick boxes and
 * the record. The logic keeps working on the caller's record, so a test sees what a button wrote
 * by looking at its own local variable. The order is construct, initialise with the modes, select
 * or tick, then send a command. The command's result tells whether the dialog ends and how. Tables
 * of named cases cover the list and the opening state, and single tests cover the buttons, the cap
 * on the list and templates with more or fewer tick boxes.
 */
#include "app/setup_logic.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing::ElementsAreArray;
using testing::IsEmpty;

namespace {

// Compares field by field, so a field added to SetupOptions has to be added here too. Otherwise
// the tests that promise an untouched record would not notice a change to it.
bool sameRecord(const SetupOptions& a, const SetupOptions& b)
{
    return a.width == b.width && a.height == b.height && a.bitsPerPixel == b.bitsPerPixel &&
           a.windowed == b.windowed && a.optionA == b.optionA && a.optionB == b.optionB &&
           a.windowedOption == b.windowedOption && a.moduleHandle == b.moduleHandle;
}

// ---- Which modes are offered and which one is preselected ----

struct ListCase {
    // Becomes the last part of the test's name, so it has to be unique within the table and made
    // of letters, digits or underscores, as GoogleTest requires.
    const char* name;
    std::vector<DisplayMode> modes;
    int32_t recordWidth;
    int32_t recordHeight;
    int32_t recordBitsPerPixel;
    std::vector<std::string> items;
    // Index into items, or kNone when nothing is to be preselected.
    int selected;
};

// GoogleTest finds this by argument type and prints the case name in its messages instead of the
// bytes of the struct.
void PrintTo(const ListCase& c, std::ostream* os)
{
    *os << c.name;
}

class ResolutionList : public testing::TestWithParam<ListCase> {};

TEST_P(ResolutionList, OffersAndPreselects)
{
    const ListCase& c = GetParam();
    SetupOptions record;
    record.width = c.recordWidth;
    record.height = c.recordHeight;
    record.bitsPerPixel = c.recordBitsPerPixel;
    SetupDialogLogic logic(record);
    // The record must be filled in before this call, because its depth filters the modes and its
    // size decides the preselection.
    logic.initialise(c.modes);

    EXPECT_THAT(logic.items(), ElementsAreArray(c.items));
    EXPECT_EQ(logic.selected(), c.selected);
    // Item i and entry i are the same resolution.
    ASSERT_EQ(logic.modeList().count, static_cast<int32_t>(c.items.size()));
    // The count check above is an ASSERT because this loop uses i on both lists. With unequal
    // lengths it could read past the end of c.items.
    for (int32_t i = 0; i < logic.modeList().count; ++i) {
        const DisplayModeList::Entry& entry = logic.modeList().entries[i];
        EXPECT_EQ(resolutionText(entry.width, entry.height), c.items[i]);
    }
}

constexpr int kNone = SetupDialogLogic::kNoSelection;

// A mode is listed when its depth is the record's and width * 9 / 16, in 32-bit integers, equals
// its height. 1366 * 9 / 16 is 768.375, cut to 768, so 1366 x 768 passes, while 1360 gives 765 and
// 1360 x 768 fails. A repeat is dropped only if it equals the last listed entry, which is why
// skipped modes in between do not matter but another listed size does. For the closest size with a
// 1366 x 768 record, 1600 is 234 away and 1024 is 342 away, so 1600 x 900 wins.
INSTANTIATE_TEST_SUITE_P(
    Modes, ResolutionList,
    testing::Values(
        ListCase{"refreshRepeatsCollapse",
                 {{1920, 1080, 32}, {1920, 1080, 32}, {1920, 1080, 32}, {1280, 720, 32}, {1280, 720, 16}},
                 1280, 720, 32, {"1920 x 1080", "1280 x 720"}, 1},
        ListCase{"sizeAfterAnotherIsListedAgainAndLaterWins",
                 {{1280, 720, 32}, {1920, 1080, 32}, {1280, 720, 32}},
                 1280, 720, 32, {"1280 x 720", "1920 x 1080", "1280 x 720"}, 2},
        ListCase{"skippedModeDoesNotBreakARepeat",
                 {{1280, 720, 32}, {1280, 720, 16}, {1360, 768, 32}, {1280, 720, 32}},
                 1280, 720, 32, {"1280 x 720"}, 0},
        ListCase{"otherBitsPerPixelNeverListed",
                 {{1280, 720, 16}, {1920, 1080, 24}, {1600, 900, 8}, {1366, 768, 16}},
                 1280, 720, 32, {}, kNone},
        ListCase{"recordDepthChoosesTheModes",
                 {{1280, 720, 32}, {1280, 720, 16}, {1920, 1080, 16}},
                 1920, 1080, 16, {"1280 x 720", "1920 x 1080"}, 1},
        ListCase{"sixteenByNineByIntegerArithmetic",
                 {{1366, 768, 32}, {1360, 768, 32}, {1280, 1024, 32}, {1024, 768, 32},
                  {1600, 900, 32}, {1920, 1080, 32}, {1280, 720, 32}},
                 1600, 900, 32, {"1366 x 768", "1600 x 900", "1920 x 1080", "1280 x 720"}, 1},
        // 536870912 * 9 wraps to 536870912 in 32 bits, so the height is 33554432.
        ListCase{"ruleWrapsInThirtyTwoBits",
                 {{536870912u, 33554432u, 32}, {536870912u, 301989888u, 32}},
                 1280, 720, 32, {"536870912 x 33554432"}, 0},
        // Without the record's size, the closest offered size: the only one,
        // the nearer one, the first of two as near.
        ListCase{"onlyAnotherSizeIsPreselected", {{1920, 1080, 32}}, 1280, 720, 32, {"1920 x 1080"}, 0},
        ListCase{"closestSizeIsPreselected",
                 {{1920, 1080, 32}, {1600, 900, 32}, {1366, 768, 32}, {3840, 2160, 32}},
                 1280, 720, 32, {"1920 x 1080", "1600 x 900", "1366 x 768", "3840 x 2160"}, 2},
        ListCase{"closestAboveOrBelowTheRecord",
                 {{1920, 1080, 32}, {1024, 576, 32}, {1600, 900, 32}},
                 1366, 768, 32, {"1920 x 1080", "1024 x 576", "1600 x 900"}, 2},
        ListCase{"firstOfTwoAsNear", {{1920, 1080, 32}, {640, 360, 32}}, 1280, 720, 32,
                 {"1920 x 1080", "640 x 360"}, 0},
        ListCase{"noModesAtAll", {}, 1280, 720, 32, {}, kNone}),
    [](const testing::TestParamInfo<ListCase>& param) { return std::string(param.param.name); });

TEST(ResolutionListCap, HoldsAtMost4097Entries)
{
    // Alternating sizes are never repeats, so every mode would be listed.
    std::vector<DisplayMode> modes;
    // Even positions hold 1280 x 720 and odd ones 1920 x 1080. The 4097th and last entry to fit
    // has index 4096, which is even, hence the text and the selection expected below.
    for (int i = 0; i < 5000; ++i)
        modes.push_back(i % 2 == 0 ? DisplayMode{1280, 720, 32} : DisplayMode{1920, 1080, 32});
    SetupOptions record;
    SetupDialogLogic logic(record);
    logic.initialise(modes);

    EXPECT_EQ(logic.modeList().count, 4097);
    EXPECT_EQ(logic.items().size(), 4097u);
    EXPECT_EQ(logic.items().back(), "1280 x 720");
    EXPECT_EQ(logic.selected(), 4096); // the last 1280 x 720 that made it in
}

TEST(ResolutionListCap, LastEntryIsTheLastRoomAfterFilteredModes)
{
    // Modes that are skipped do not count towards the cap.
    std::vector<DisplayMode> modes;
    // Each round adds one mode that is filtered out (1280 * 9 / 16 is 720, not 1024) and one that
    // is listed, since 16k * 9 / 16 is exactly 9k. The sizes grow each time, so none is a repeat
    // and 4097 rounds fill the list exactly.
    for (int i = 0; i < 4097; ++i) {
        modes.push_back({1280, 1024, 32});
        modes.push_back({static_cast<uint32_t>(16 * (i + 1)), static_cast<uint32_t>(9 * (i + 1)), 32});
    }
    // Passes the filter and differs from the entry before it, so only the cap can keep it out.
    modes.push_back({1920, 1080, 32});
    SetupOptions record;
    SetupDialogLogic logic(record);
    logic.initialise(modes);

    ASSERT_EQ(logic.modeList().count, 4097);
    // The last listed size is 65552 x 36873. If skipped modes used up room, the list would end
    // about halfway through the rounds.
    EXPECT_EQ(logic.items().back(), resolutionText(16 * 4097, 9 * 4097));
}

// ---- The tick boxes when the dialog opens ----

struct StartCase {
    const char* name;
    int32_t windowed;
    bool fullscreenTicked;
};

void PrintTo(const StartCase& c, std::ostream* os)
{
    *os << c.name;
}

class FullscreenAtStart : public testing::TestWithParam<StartCase> {};

// The box is the inverse of windowed, and any value other than zero counts as windowed; the case
// with 2 guards against a comparison with 1.
TEST_P(FullscreenAtStart, TickedOnlyWhenWindowedIsZero)
{
    SetupOptions record;
    record.windowed = GetParam().windowed;
    SetupDialogLogic logic(record);
    // An empty mode list is enough here, since the box takes its state from the record alone.
    logic.initialise({});
    EXPECT_EQ(logic.isChecked(kFullscreenBox), GetParam().fullscreenTicked);
}

INSTANTIATE_TEST_SUITE_P(Windowed, FullscreenAtStart,
                         testing::Values(StartCase{"zero", 0, true}, StartCase{"one", 1, false},
                                         StartCase{"two", 2, false}),
                         [](const testing::TestParamInfo<StartCase>& p) { return std::string(p.param.name); });

TEST(SetupRecord, DefaultsOpenWithFullscreenTicked)
{
    SetupOptions record;
    EXPECT_EQ(record.width, 1280);
    EXPECT_EQ(record.height, 720);
    EXPECT_EQ(record.bitsPerPixel, 32);
    SetupDialogLogic logic(record);
    logic.initialise({});
    EXPECT_TRUE(logic.isChecked(kFullscreenBox));
}

// ---- What the buttons do ----

std::vector<DisplayMode> someModes()
{
    // The three modes pass the filter at the default depth of 32 and none repeats its neighbour,
    // so list indexes equal positions here: 0 is 1920 x 1080, 1 is 1280 x 720 and 2 is 1600 x 900.
    // A default record preselects index 1.
    return {{1920, 1080, 32}, {1280, 720, 32}, {1600, 900, 32}};
}

TEST(DemoButton, WritesTheChosenModeAndWindowed)
{
    SetupOptions record;
    SetupDialogLogic logic(record);
    logic.initialise(someModes());
    logic.select(2); // 1600 x 900
    logic.setChecked(kFullscreenBox, false);
    // setChecked only changes the state of the box, as a click would. The command is the
    // notification that follows a click, and it is what makes the logic react to the new state.
    logic.command(kFullscreenBox);

    // The result 1 ends the dialog with Demo and 0 ends it with Die, while an empty optional keeps
    // it open.
    EXPECT_EQ(logic.command(kDemoButton), 1);
    EXPECT_EQ(record.width, 1600);
    EXPECT_EQ(record.height, 900);
    EXPECT_EQ(record.windowed, 1);
}

TEST(DemoButton, FullscreenLeftTickedWritesWindowedZero)
{
    SetupOptions record;
    record.windowed = 0;
    SetupDialogLogic logic(record);
    logic.initialise(someModes());
    // Index 1 was preselected, so the size written below can only come from this choice.
    logic.select(0);

    EXPECT_EQ(logic.command(kDemoButton), 1);
    EXPECT_EQ(record.width, 1920);
    EXPECT_EQ(record.height, 1080);
    EXPECT_EQ(record.windowed, 0);
}

TEST(DemoButton, NothingSelectedKeepsTheRecordsSize)
{
    SetupOptions record;
    // Differs from the default size, so a fallback to 1280 x 720 would show up as well as an
    // overwrite.
    record.width = 1024;
    record.height = 576;
    SetupDialogLogic logic(record);
    logic.initialise({});
    ASSERT_EQ(logic.selected(), SetupDialogLogic::kNoSelection);

    EXPECT_EQ(logic.command(kDemoButton), 1);
    EXPECT_EQ(record.width, 1024);
    EXPECT_EQ(record.height, 576);
}

TEST(DemoButton, SelectingOutsideTheListSelectsNothing)
{
    SetupOptions record;
    SetupDialogLogic logic(record);
    logic.initialise(someModes());
    // One past the last of three entries. The valid preselection is dropped rather than kept, and
    // Demo then leaves the size in the record alone.
    logic.select(3);
    EXPECT_EQ(logic.selected(), SetupDialogLogic::kNoSelection);
    logic.command(kDemoButton);
    EXPECT_EQ(record.width, 1280);
    EXPECT_EQ(record.height, 720);
}

TEST(DieButton, LeavesTheRecordAsItWas)
{
    SetupOptions record;
    record.windowedOption = 1;
    record.optionB = 1;
    // Copied before the logic exists, so a write made by the constructor or by initialise would be
    // caught too.
    const SetupOptions before = record;
    SetupDialogLogic logic(record);
    logic.initialise(someModes());
    // This choice and the cleared box would change size and windowed if Demo were pressed, so the
    // comparison below has something to detect.
    logic.select(2);
    logic.setChecked(kFullscreenBox, false);
    logic.command(kFullscreenBox);

    EXPECT_EQ(logic.command(kDieButton), 0);
    EXPECT_TRUE(sameRecord(record, before));
}

TEST(OtherCommands, DoNotEndTheDialogOrTouchTheRecord)
{
    SetupOptions record;
    const SetupOptions before = record;
    SetupDialogLogic logic(record);
    logic.initialise(someModes());
    // Mixes numbers of existing controls with ones that belong to none. Neither kind may end the
    // dialog, and a notification from the list or a box must not write to the record early.
    for (int control : std::initializer_list<int>{0, 3, kResolutionList, 1002, kFullscreenBox, kWindowedOptionBox, kOptionABox, 9999})
        EXPECT_EQ(logic.command(control), std::nullopt) << control;
    EXPECT_TRUE(sameRecord(record, before));
}

// ---- Tick boxes 1004 to 1006 ----

// This program's template lacks them: they cannot be ticked and read clear,
// so "Demo" writes 0 whatever the record held.
TEST(MissingTickBoxes, ReadClearAndDemoWritesZero)
{
    SetupOptions record;
    // The record starts with 1 in these fields so that the zeros written by Demo are visible.
    // windowed has a box in this template and therefore keeps its 1.
    record.windowed = 1;
    record.windowedOption = 1;
    record.optionA = 1;
    record.optionB = 1;
    // With no second argument the logic assumes the smaller template. The tests further down pass
    // the set of boxes that exist.
    SetupDialogLogic logic(record);
    logic.initialise(someModes());
    for (int box : std::initializer_list<int>{kWindowedOptionBox, kOptionABox, kOptionBBox}) {
        logic.setChecked(box, true);
        EXPECT_FALSE(logic.isChecked(box)) << box;
        EXPECT_FALSE(logic.isEnabled(box)) << box;
    }

    logic.command(kDemoButton);
    EXPECT_EQ(record.windowedOption, 0);
    EXPECT_EQ(record.optionA, 0);
    EXPECT_EQ(record.optionB, 0);
    EXPECT_EQ(record.windowed, 1);
}

// With a template that has them, 1004 follows Fullscreen and 1005, 1006
// start from the record.
TEST(FullTemplate, WindowedOptionOnlyWhileFullscreenIsClear)
{
    SetupOptions record;
    record.windowed = 1;
    record.optionA = 0;
    record.optionB = 1;
    SetupDialogLogic logic(record, {kFullscreenBox, kWindowedOptionBox, kOptionABox, kOptionBBox});
    logic.initialise(someModes());
    EXPECT_FALSE(logic.isChecked(kFullscreenBox));
    EXPECT_TRUE(logic.isEnabled(kWindowedOptionBox));
    EXPECT_FALSE(logic.isChecked(kOptionABox));
    EXPECT_TRUE(logic.isChecked(kOptionBBox));

    logic.setChecked(kWindowedOptionBox, true);
    logic.setChecked(kFullscreenBox, true);
    // Ticking Fullscreen has two effects on the windowed option once the command arrives: the box
    // is cleared and then disabled. The tick set two lines above is lost.
    logic.command(kFullscreenBox);
    EXPECT_FALSE(logic.isChecked(kWindowedOptionBox));
    EXPECT_FALSE(logic.isEnabled(kWindowedOptionBox));

    logic.setChecked(kFullscreenBox, false);
    logic.command(kFullscreenBox);
    EXPECT_TRUE(logic.isEnabled(kWindowedOptionBox));
    EXPECT_FALSE(logic.isChecked(kWindowedOptionBox)); // enabled again, but still clear

    logic.setChecked(kWindowedOptionBox, true);
    logic.command(kDemoButton);
    EXPECT_EQ(record.windowed, 1);
    EXPECT_EQ(record.windowedOption, 1);
    EXPECT_EQ(record.optionA, 0);
    EXPECT_EQ(record.optionB, 1);
}

TEST(FullTemplate, OpeningWithFullscreenDisablesWindowedOption)
{
    SetupOptions record;
    record.windowed = 0;
    SetupDialogLogic logic(record, {kFullscreenBox, kWindowedOptionBox, kOptionABox, kOptionBBox});
    // The rule that links the two boxes is applied on opening as well, with no command sent.
    logic.initialise({});
    EXPECT_TRUE(logic.isChecked(kFullscreenBox));
    EXPECT_FALSE(logic.isEnabled(kWindowedOptionBox));
    EXPECT_TRUE(logic.isChecked(kOptionABox)); // optionA defaults to 1
}

TEST(ItemText, WidthByHeight)
{
    EXPECT_EQ(resolutionText(1280, 720), "1280 x 720");
    // The numbers are signed and printed as they are, with no check for a sensible size.
    EXPECT_EQ(resolutionText(-1, 0), "-1 x 0");
}

} // namespace
