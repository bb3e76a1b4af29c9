// The setup dialog drawn with GTK 3. The toolkit only shows the controls and
// forwards what the user does to SetupDialogLogic, which decides everything.
#include "app/display_modes.h"
#include "app/setup_dialog.h"
#include "app/setup_logic.h"

#include <gtk/gtk.h>

namespace {

struct DialogParts {
    SetupDialogLogic* logic = nullptr;
    GtkWidget* fullscreen = nullptr;
};

void onResolutionChanged(GtkComboBox* combo, gpointer data)
{
    static_cast<DialogParts*>(data)->logic->select(gtk_combo_box_get_active(combo));
}

void onFullscreenToggled(GtkToggleButton* box, gpointer data)
{
    auto* parts = static_cast<DialogParts*>(data);
    parts->logic->setChecked(kFullscreenBox, gtk_toggle_button_get_active(box) != FALSE);
    parts->logic->command(kFullscreenBox);
}

void onButtonClicked(GtkButton* button, gpointer dialog)
{
    const int control = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "control"));
    gtk_dialog_response(GTK_DIALOG(dialog), control);
}

GtkWidget* rightAlignedLabel(const char* text)
{
    GtkWidget* label = gtk_label_new(text);
    gtk_widget_set_halign(label, GTK_ALIGN_END);
    gtk_label_set_xalign(GTK_LABEL(label), 1.0f);
    return label;
}

GtkWidget* pushButton(const char* text, int control, GtkWidget* dialog)
{
    GtkWidget* button = gtk_button_new_with_label(text);
    g_object_set_data(G_OBJECT(button), "control", GINT_TO_POINTER(control));
    g_signal_connect(button, "clicked", G_CALLBACK(onButtonClicked), dialog);
    gtk_widget_set_size_request(button, 75, -1);
    return button;
}

// Builds the dialog's controls from the logic's initial state. Returns the
// "Demo" button, which gets the focus.
GtkWidget* buildControls(GtkWidget* dialog, DialogParts& parts)
{
    const SetupDialogLogic& logic = *parts.logic;

    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 8);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 14);
    gtk_container_set_border_width(GTK_CONTAINER(grid), 12);

    GtkWidget* credit = gtk_label_new("Engine by Zentra");
    gtk_widget_set_halign(credit, GTK_ALIGN_CENTER);
    gtk_widget_set_margin_bottom(credit, 4);
    gtk_grid_attach(GTK_GRID(grid), credit, 0, 0, 2, 1);

    GtkWidget* resolutions = gtk_combo_box_text_new();
    for (const std::string& item : logic.items())
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(resolutions), item.c_str());
    gtk_combo_box_set_active(GTK_COMBO_BOX(resolutions), logic.selected());
    gtk_widget_set_hexpand(resolutions, TRUE);
    g_signal_connect(resolutions, "changed", G_CALLBACK(onResolutionChanged), &parts);
    gtk_grid_attach(GTK_GRID(grid), rightAlignedLabel("Resolution:"), 0, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), resolutions, 1, 1, 1, 1);

    parts.fullscreen = gtk_check_button_new();
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(parts.fullscreen), logic.isChecked(kFullscreenBox));
    gtk_widget_set_halign(parts.fullscreen, GTK_ALIGN_START);
    g_signal_connect(parts.fullscreen, "toggled", G_CALLBACK(onFullscreenToggled), &parts);
    gtk_grid_attach(GTK_GRID(grid), rightAlignedLabel("Fullscreen:"), 0, 2, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), parts.fullscreen, 1, 2, 1, 1);

    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_margin_top(buttons, 10);
    GtkWidget* demo = pushButton("Demo", kDemoButton, dialog);
    gtk_box_pack_start(GTK_BOX(buttons), demo, FALSE, FALSE, 0);
    gtk_box_pack_end(GTK_BOX(buttons), pushButton("Die", kDieButton, dialog), FALSE, FALSE, 0);
    gtk_grid_attach(GTK_GRID(grid), buttons, 0, 3, 2, 1);

    gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), grid);
    return demo;
}

// Lets the toolkit finish what destroying the dialog started, so its window
// is really gone before the show's window opens.
void drainEvents()
{
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
    gdk_display_flush(gdk_display_get_default());
}

} // namespace

int showSetupDialog(SetupOptions& options)
{
    // The rest of the program formats and parses numbers in the C locale.
    gtk_disable_setlocale();
    if (!gtk_init_check(nullptr, nullptr))
        return -1; // no dialog could be shown; the window reports the display itself

    SetupDialogLogic logic(options);
    logic.initialise(primaryDisplayModes());
    DialogParts parts{&logic};

    GtkWidget* dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), "Zentra selektor");
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);

    GtkWidget* demo = buildControls(dialog, parts);
    gtk_widget_set_can_default(demo, TRUE);
    gtk_widget_grab_default(demo);
    gtk_widget_show_all(dialog);
    // The default button alone is not enough: focus would start on the list,
    // where Enter opens it instead of starting the show.
    gtk_widget_grab_focus(demo);

    // Escape and the close box arrive as other responses: they mean "Die".
    const int response = gtk_dialog_run(GTK_DIALOG(dialog));
    const int result = *logic.command(response == kDemoButton ? kDemoButton : kDieButton);

    gtk_widget_destroy(dialog);
    drainEvents();
    return result;
}
