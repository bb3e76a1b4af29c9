// What the setup dialog offers, preselects and writes back, free of any
// toolkit: the front end forwards the dialog's events here and mirrors the
// control states this object keeps.
#pragma once

#include "app/setup_dialog.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Control identifiers of the dialog template.
enum SetupControl : int {
    kDemoButton = 1,
    kDieButton = 2,
    kResolutionList = 1001,
    kFullscreenBox = 1003,
    kWindowedOptionBox = 1004,
    kOptionABox = 1005,
    kOptionBBox = 1006,
};

// One display mode as the platform reports it.
struct DisplayMode {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitsPerPixel = 0;
};

// The offered resolutions in the order they were added; entry i is item i of
// the resolution list, which is not sorted.
struct DisplayModeList {
    static constexpr int32_t capacity = 4097;
    struct Entry {
        int32_t width = 0;
        int32_t height = 0;
    };
    int32_t count = 0;
    std::array<Entry, capacity> entries{};
};

// The 16:9 test by integer arithmetic, wrapping in unsigned 32 bits like the
// platform's own fields.
constexpr bool isSixteenByNine(uint32_t width, uint32_t height)
{
    return height == ((width * 9u) >> 4);
}

// The item text of a resolution: "1280 x 720".
std::string resolutionText(int32_t width, int32_t height);

// The dialog's state and procedure. Tick boxes the template lacks ignore
// every change and read as clear, as the platform treats missing controls.
class SetupDialogLogic {
public:
    static constexpr int kNoSelection = -1;

    // The template's tick boxes: this program's template has only Fullscreen.
    explicit SetupDialogLogic(SetupOptions& record,
                              std::initializer_list<int> tickBoxes = {kFullscreenBox});

    // The dialog opens: fill the resolution list from the platform's modes in
    // the platform's order, preselect (the record's size, else the offered size
    // closest to it) and set the tick boxes from the record.
    void initialise(std::span<const DisplayMode> modes);

    // A command from a control. Returns the dialog's result when it ends:
    // 1 for "Demo", 0 for "Die".
    std::optional<int> command(int control);

    // What the user does to the controls before their command arrives.
    void select(int item);
    void setChecked(int tickBox, bool checked);

    const DisplayModeList& modeList() const { return modes; }
    const std::vector<std::string>& items() const { return itemTexts; }
    int selected() const { return selectedItem; }
    bool isChecked(int tickBox) const;
    bool isEnabled(int tickBox) const;

private:
    struct TickBox {
        int id = 0;
        bool checked = false;
        bool enabled = true;
    };

    TickBox* find(int tickBox);
    const TickBox* find(int tickBox) const;
    void setEnabled(int tickBox, bool enabled);
    int32_t checkState(int tickBox) const { return isChecked(tickBox) ? 1 : 0; }
    void confirm();

    SetupOptions& record;
    DisplayModeList modes;
    std::vector<std::string> itemTexts;
    int selectedItem = kNoSelection;
    std::vector<TickBox> boxes;
};
