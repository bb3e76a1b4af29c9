// The setup dialog as a Win32 modal dialog from the program's template
// (setup_dialog.rc). The dialog procedure mirrors the controls into
// SetupDialogLogic, which decides everything, and the logic's state back.
#include "app/display_modes.h"
#include "app/setup_dialog.h"
#include "app/setup_logic.h"

#include <windows.h>

namespace {

constexpr int kTemplate = 101;

SetupDialogLogic& logicOf(HWND dialog)
{
    return *reinterpret_cast<SetupDialogLogic*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

// The tick boxes as the logic has them (a box the template lacks is skipped).
void showTickBoxes(HWND dialog, const SetupDialogLogic& logic)
{
    for (const int box : {kFullscreenBox, kWindowedOptionBox, kOptionABox, kOptionBBox}) {
        const HWND control = GetDlgItem(dialog, box);
        if (control == nullptr)
            continue;
        CheckDlgButton(dialog, box, logic.isChecked(box) ? BST_CHECKED : BST_UNCHECKED);
        EnableWindow(control, logic.isEnabled(box) ? TRUE : FALSE);
    }
}

// What the user did to the controls, told to the logic before a command.
void readControls(HWND dialog, SetupDialogLogic& logic)
{
    const LRESULT item = SendDlgItemMessageW(dialog, kResolutionList, CB_GETCURSEL, 0, 0);
    logic.select(item == CB_ERR ? SetupDialogLogic::kNoSelection : int(item));
    for (const int box : {kFullscreenBox, kWindowedOptionBox, kOptionABox, kOptionBBox})
        if (GetDlgItem(dialog, box) != nullptr)
            logic.setChecked(box, IsDlgButtonChecked(dialog, box) == BST_CHECKED);
}

INT_PTR CALLBACK setupDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        const SetupDialogLogic& logic = logicOf(dialog);
        for (const std::string& text : logic.items())
            SendDlgItemMessageA(dialog, kResolutionList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        if (logic.selected() != SetupDialogLogic::kNoSelection)
            SendDlgItemMessageW(dialog, kResolutionList, CB_SETCURSEL, WPARAM(logic.selected()), 0);
        showTickBoxes(dialog, logic);
        return TRUE; // the default focus: the first control, "Demo"
    }
    case WM_COMMAND: {
        // Enter is IDOK (1, "Demo"); Escape and the close box are IDCANCEL (2, "Die").
        const int control = LOWORD(wParam);
        if (control == kResolutionList)
            return FALSE; // read when the dialog is confirmed
        SetupDialogLogic& logic = logicOf(dialog);
        readControls(dialog, logic);
        const std::optional<int> result = logic.command(control);
        showTickBoxes(dialog, logic);
        if (result)
            EndDialog(dialog, *result);
        return FALSE;
    }
    default:
        return FALSE;
    }
}

} // namespace

int showSetupDialog(SetupOptions& options)
{
    SetupDialogLogic logic(options);
    logic.initialise(primaryDisplayModes());
    const auto module = options.moduleHandle != nullptr ? static_cast<HINSTANCE>(options.moduleHandle)
                                                        : GetModuleHandleW(nullptr);
    const INT_PTR result = DialogBoxParamW(module, MAKEINTRESOURCEW(kTemplate), GetForegroundWindow(),
                                           setupDialogProc, reinterpret_cast<LPARAM>(&logic));
    return result == -1 ? -1 : int(result);
}
