/*
 * Turns the platform's display modes and the options record into a resolution list, a preselection
 * and tick box states, and turns the final state back into the record. After initialise, select
 * and setChecked carry the user's changes, and command acts on them; the record is written only in
 * confirm, when Demo ends the dialog. Offered sizes and item texts are appended together, so one
 * index serves both.
 */
#include "app/setup_logic.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>

std::string resolutionText(int32_t width, int32_t height)
{
    char text[501];
    std::snprintf(text, sizeof text, "%d x %d", width, height);
    return text;
}

namespace {

// The first entry with the least difference in width plus height.
int closestEntry(const DisplayModeList& modes, int32_t width, int32_t height)
{
    // An empty list also gives 0, which is then no valid entry, so the caller checks the count
    // first.
    int closest = 0;
    int64_t best = INT64_MAX;
    for (int32_t i = 0; i < modes.count; ++i) {
        // For a record of 1280 x 720, an offered 1920 x 1080 scores 640 + 360 = 1000 and 1024 x
        // 576 scores 256 + 144 = 400, so the smaller size wins.
        const int64_t distance = std::abs(int64_t(modes.entries[i].width) - width) +
                                 std::abs(int64_t(modes.entries[i].height) - height);
        if (distance < best) {
            best = distance;
            closest = i;
        }
    }
    return closest;
}

} // namespace

SetupDialogLogic::SetupDialogLogic(SetupOptions& options, std::initializer_list<int> tickBoxes)
    : record(options)
{
    for (int id : tickBoxes)
        boxes.push_back(TickBox{id});
}

void SetupDialogLogic::initialise(std::span<const DisplayMode> platformModes)
{
    for (const DisplayMode& mode : platformModes) {
        if (modes.count > DisplayModeList::capacity - 1)
            break;
        // The test rounds down, so near misses pass: for 1366 x 768, 1366 * 9 / 16 is 768.375, cut
        // to 768.
        if (!isSixteenByNine(mode.width, mode.height))
            continue;
        if (mode.bitsPerPixel != static_cast<uint32_t>(record.bitsPerPixel))
            continue;
        const auto width = static_cast<int32_t>(mode.width);
        const auto height = static_cast<int32_t>(mode.height);
        // The platform lists a size once per refresh rate; only a repeat of
        // the entry just added is dropped.
        if (modes.count > 0) {
            const DisplayModeList::Entry& last = modes.entries[modes.count - 1];
            if (last.width == width && last.height == height)
                continue;
        }
        modes.entries[modes.count++] = {width, height};
        itemTexts.push_back(resolutionText(width, height));
    }

    // The loop runs on after a match, so if the record's size was added more than once, the last
    // such item is selected.
    for (int32_t i = 0; i < modes.count; ++i)
        if (modes.entries[i].width == record.width && modes.entries[i].height == record.height)
            selectedItem = i;
    // A display without the record's size (many panels lack 1280 x 720) still
    // gets a choice that fits it: the offered size closest to the record's.
    if (selectedItem == kNoSelection && modes.count > 0)
        selectedItem = closestEntry(modes, record.width, record.height);

    if (record.windowed == 0) {
        setChecked(kFullscreenBox, true);
        setEnabled(kWindowedOptionBox, false);
    }
    if (record.optionA != 0)
        setChecked(kOptionABox, true);
    if (record.optionB != 0)
        setChecked(kOptionBBox, true);
}

std::optional<int> SetupDialogLogic::command(int control)
{
    switch (control) {
    case kDemoButton:
        confirm();
        return 1;
    case kDieButton:
        return 0;
    case kFullscreenBox:
        // The tick must already have reached setChecked, since this reads the new state. Unticking
        // enables the windowed option again but leaves it clear.
        if (isChecked(kFullscreenBox)) {
            setChecked(kWindowedOptionBox, false);
            setEnabled(kWindowedOptionBox, false);
        } else {
            setEnabled(kWindowedOptionBox, true);
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

void SetupDialogLogic::confirm()
{
    // With nothing selected (the display offered no mode at all) the record's size stands.
    if (selectedItem != kNoSelection) {
        record.width = modes.entries[selectedItem].width;
        record.height = modes.entries[selectedItem].height;
    }
    record.windowed = isChecked(kFullscreenBox) ? 0 : 1;
    // A box missing from the tick boxes reads as clear, so its field becomes 0 whatever the record
    // held.
    record.windowedOption = checkState(kWindowedOptionBox);
    record.optionA = checkState(kOptionABox);
    record.optionB = checkState(kOptionBBox);
}

void SetupDialogLogic::select(int item)
{
    // An index outside the list becomes no selection, which lets confirm index the entries without
    // a range check of its own.
    selectedItem = (item >= 0 && item < modes.count) ? item : kNoSelection;
}

void SetupDialogLogic::setChecked(int tickBox, bool checked)
{
    if (TickBox* box = find(tickBox))
        box->checked = checked;
}

void SetupDialogLogic::setEnabled(int tickBox, bool enabled)
{
    if (TickBox* box = find(tickBox))
        box->enabled = enabled;
}

bool SetupDialogLogic::isChecked(int tickBox) const
{
    const TickBox* box = find(tickBox);
    return box != nullptr && box->checked;
}

bool SetupDialogLogic::isEnabled(int tickBox) const
{
    const TickBox* box = find(tickBox);
    return box != nullptr && box->enabled;
}

SetupDialogLogic::TickBox* SetupDialogLogic::find(int tickBox)
{
    // The pointer returned refers into the vector, and stays valid because boxes are added only in
    // the constructor.
    auto it = std::find_if(boxes.begin(), boxes.end(), [&](const TickBox& b) { return b.id == tickBox; });
    return it != boxes.end() ? &*it : nullptr;
}

const SetupDialogLogic::TickBox* SetupDialogLogic::find(int tickBox) const
{
    auto it = std::find_if(boxes.begin(), boxes.end(), [&](const TickBox& b) { return b.id == tickBox; });
    return it != boxes.end() ? &*it : nullptr;
}
