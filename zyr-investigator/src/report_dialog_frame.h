// What the create-report and problem-report dialogs share: their launch
// payload, the window frame around their page stack, the rows that move
// between pages, and their save-file dialog.
#pragma once

#include <adwaita.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/component/file_dialogs.h"
#include "platform/gobj/ref.h"

namespace zyr_investigator::report_dialog_frame {

using platform::gobj::Ref;

struct ReportDialogInit {
    // The application's display name, for the support mail's subject.
    std::string app_name;
    // The program's file name, for the proposed archive name.
    std::string binary_name;
};

// Titles the window with `title`, makes it modal, hidden on close and gone with
// its parent, gives it its smallest size and a header bar above a page stack.
// Returns the stack.
GtkStack* build_frame(AdwWindow* window, const std::string& title, int height_request);

// A status page whose child is a preferences group; rows go into the group.
struct StatusPage {
    Ref<AdwStatusPage> page;
    Ref<AdwPreferencesGroup> group;
};
StatusPage status_page(const char* css_class);

// An activatable row titled `title` added to `group`.
AdwActionRow* add_row(AdwPreferencesGroup* group, const std::string& title);

// The save-file dialog of the report dialog whose Fluent message is `id`: a ZIP
// filter first, then one for all files.
platform::component::SaveDialogSettings save_dialog_settings(std::string_view id);

// `text` with the characters Pango markup gives a meaning to escaped.
std::string escape_markup(std::string_view text);

// A path as the dialogs show and keep it; bytes that are not UTF-8 are replaced.
std::string path_text(const std::filesystem::path& path);

// Makes the report dialog's window and its save-file dialog transient for the
// window that holds `widget`, or for none when it is not inside one.
void set_parent(GtkWindow* dialog, GtkNativeDialog* save_dialog, GtkWidget* widget);

}  // namespace zyr_investigator::report_dialog_frame
