/*
 * Builds the parts the report dialogs share: a modal window frame with a header bar over an
 * expanding page stack, status pages whose rows go into a preferences group, activatable rows,
 * save-dialog settings built from localized messages, and helpers that make text fit for markup or
 * display. build_frame and status_page only create widgets; set_parent ties the dialog window and
 * its native save dialog to the same parent window.
 */
#include "zyr-investigator/src/report_dialog_frame.h"

#include "zyr-investigator/src/localization.h"

namespace zyr_investigator::report_dialog_frame {

GtkStack* build_frame(AdwWindow* window, const std::string& title, int height_request) {
    GtkWindow* gtk_window = GTK_WINDOW(window);
    gtk_window_set_title(gtk_window, title.c_str());
    gtk_window_set_modal(gtk_window, TRUE);
    gtk_window_set_hide_on_close(gtk_window, TRUE);
    gtk_window_set_destroy_with_parent(gtk_window, TRUE);
    // The width is fixed at 800 and only the smallest height comes from the caller.
    gtk_widget_set_size_request(GTK_WIDGET(window), 800, height_request);

    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(content), adw_header_bar_new());
    GtkWidget* inner = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_widget_set_margin_top(inner, 8);
    gtk_widget_set_margin_bottom(inner, 8);
    gtk_widget_set_margin_start(inner, 8);
    gtk_widget_set_margin_end(inner, 8);
    gtk_box_append(GTK_BOX(content), inner);
    // The stack expands both ways, so each page fills the inner box left inside its 8-pixel
    // margins.
    GtkWidget* stack = gtk_stack_new();
    gtk_widget_set_hexpand(stack, TRUE);
    gtk_widget_set_vexpand(stack, TRUE);
    gtk_box_append(GTK_BOX(inner), stack);
    adw_window_set_content(window, content);
    return GTK_STACK(stack);
}

StatusPage status_page(const char* css_class) {
    GtkWidget* page = adw_status_page_new();
    if (css_class) gtk_widget_add_css_class(page, css_class);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_widget_set_hexpand(box, TRUE);
    GtkWidget* group = adw_preferences_group_new();
    gtk_box_append(GTK_BOX(box), group);
    adw_status_page_set_child(ADW_STATUS_PAGE(page), box);
    // The page has no parent yet, so its floating reference is sunk; the group already belongs to
    // the box inside the page, so a plain reference is enough.
    return {Ref<AdwStatusPage>::ref_sink(ADW_STATUS_PAGE(page)),
            Ref<AdwPreferencesGroup>::ref(ADW_PREFERENCES_GROUP(group))};
}

AdwActionRow* add_row(AdwPreferencesGroup* group, const std::string& title) {
    GtkWidget* row = adw_action_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), title.c_str());
    gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(row), TRUE);
    adw_preferences_group_add(group, row);
    return ADW_ACTION_ROW(row);
}

platform::component::SaveDialogSettings save_dialog_settings(std::string_view id) {
    platform::component::SaveDialogSettings settings;
    settings.title = localization::tr(id);
    settings.filters = {platform::component::file_filter(localization::tr(id, "zip-archive"), {}, {}, {"zip"}),
                        platform::component::file_filter(localization::tr(id, "all-files"), {}, {"*"})};
    return settings;
}

std::string escape_markup(std::string_view text) {
    // The length is passed explicitly because a string_view need not end in a NUL.
    gchar* escaped = g_markup_escape_text(text.data(), static_cast<gssize>(text.size()));
    std::string result = escaped;
    g_free(escaped);
    return result;
}

std::string path_text(const std::filesystem::path& path) {
    // The -1 length reads up to the path's NUL; bytes that are not UTF-8 become replacement
    // characters.
    gchar* valid = g_utf8_make_valid(path.c_str(), -1);
    std::string text = valid;
    g_free(valid);
    return text;
}

void set_parent(GtkWindow* dialog, GtkNativeDialog* save_dialog, GtkWidget* widget) {
    // A null widget, or one whose root is not a window, gives a null parent, which also clears any
    // earlier transient-for.
    GtkRoot* root = widget ? gtk_widget_get_root(widget) : nullptr;
    GtkWindow* parent = root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
    gtk_window_set_transient_for(dialog, parent);
    gtk_native_dialog_set_transient_for(save_dialog, parent);
}

}  // namespace zyr_investigator::report_dialog_frame
