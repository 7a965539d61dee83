// Building and refreshing the create-report dialog's widgets, and the desktop
// opener for the archive's folder.
#include <gio/gio.h>

#include "platform/log/log.h"
#include "zyr-investigator/src/create_report_dialog/model.h"
#include "zyr-investigator/src/localization.h"
#include "zyr-investigator/src/misc.h"

namespace zyr_investigator::create_report_dialog {

namespace {

// Key of the dialog's translated strings: tr(kId) alone gives the window and start-page title,
// tr(kId, name) a named string of the dialog.
constexpr const char* kId = "create-report-dialog";
// Log target of the warnings this file writes.
constexpr const char* kWidgetTarget = "zyr_investigator::create_report_dialog::widget";

using localization::tr;
namespace priv = create_report_private;

// Adds a titled row to `group` through the shared frame helper and, when `suffix_icon` is not
// null, an icon at its end; the success page's row passes nullptr and gets none.
Ref<AdwActionRow> add_row(AdwPreferencesGroup* group, const std::string& title, const char* suffix_icon) {
    AdwActionRow* row = report_dialog_frame::add_row(group, title);
    if (suffix_icon) adw_action_row_add_suffix(row, gtk_image_new_from_icon_name(suffix_icon));
    return Ref<AdwActionRow>::ref(row);
}

// Each activation of `row` sends a copy of `message`, wrapped as a PrivateMessage, to the dialog's
// update; the returned connection is kept as a member of the dialog.
SignalConnection on_activated(AdwActionRow* row, const ComponentSender<CreateReportDialog>& sender,
                              CreateReportDialogPrivate message) {
    return platform::gobj::connect(row, "activated", [sender, message](AdwActionRow*) {
        sender.input(create_report_input::PrivateMessage{message});
    });
}

// Completion callback of the gtk_show_uri_full call made by open_directory; `data` is the
// directory string that open_directory allocated.
void opened(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes ownership of that string so it is freed whether or not opening worked.
    std::unique_ptr<std::string> directory(static_cast<std::string*>(data));
    GError* error = nullptr;
    // A failure only logs a warning naming the directory; the dialog stays on its page.
    if (!gtk_show_uri_full_finish(GTK_WINDOW(source), result, &error)) {
        ZLOG_WARN(kWidgetTarget, "Cannot open directory " + *directory + ": " + error->message);
        g_error_free(error);
    }
}

}  // namespace

// The bare window; the constructor fills it with the frame and the pages.
AdwWindow* CreateReportDialog::init_root() { return ADW_WINDOW(adw_window_new()); }

// Builds the four pages into the stack, wires each row to a private message, and adds the Escape
// handler and the save dialog. file_name_ is built from binary_name_, which is declared and so
// initialized before it: binary name "zyr" gives "zyr_report.zip".
CreateReportDialog::CreateReportDialog(ReportDialogInit init, AdwWindow* window,
                                       const ComponentSender<CreateReportDialog>& sender)
    : app_name_(std::move(init.app_name)),
      binary_name_(std::move(init.binary_name)),
      file_name_(binary_name_ + "_report.zip"),
      window_(Ref<AdwWindow>::ref(window)) {
    stack_ = Ref<GtkStack>::ref(report_dialog_frame::build_frame(window, tr(kId), 340));

    auto start = report_dialog_frame::status_page(nullptr);
    start_page_ = start.page;
    adw_status_page_set_title(start_page_.get(), tr(kId).c_str());
    adw_status_page_set_description(start_page_.get(), tr(kId, "file-description").c_str());
    choose_file_row_ = add_row(start.group.get(), tr(kId, "btn-choose-file"), "right-large");
    // The start page's row and the error page's row both send OpenFileChooser, so a retry after an
    // error takes the same path as the first attempt.
    choose_file_activated_ = on_activated(choose_file_row_.get(), sender, priv::OpenFileChooser{});

    // The progress page is a plain box with a spinner beside a label rather than a status page, so
    // it has no row and main_action gives it no focus target.
    GtkWidget* progress = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_halign(progress, GTK_ALIGN_CENTER);
    GtkWidget* spinner = gtk_spinner_new();
    gtk_widget_set_size_request(spinner, 32, 32);
    gtk_box_append(GTK_BOX(progress), spinner);
    GtkWidget* label = gtk_label_new(tr(kId, "progress-description").c_str());
    gtk_widget_add_css_class(label, "title-2");
    gtk_box_append(GTK_BOX(progress), label);
    progress_page_ = Ref<GtkWidget>::ref_sink(progress);
    // The spinner is kept on its own so its spinning state can be set without looking it up in the
    // box.
    spinner_ = Ref<GtkSpinner>::ref(GTK_SPINNER(spinner));

    auto success = report_dialog_frame::status_page("success");
    success_page_ = success.page;
    adw_status_page_set_title(success_page_.get(), tr(kId, "success-title").c_str());
    open_directory_row_ = add_row(success.group.get(), tr(kId, "btn-open-directory"), nullptr);
    open_directory_activated_ = on_activated(open_directory_row_.get(), sender, priv::OpenDirectory{});

    auto error = report_dialog_frame::status_page("error");
    error_page_ = error.page;
    adw_status_page_set_title(error_page_.get(), tr(kId, "error-title").c_str());
    choose_other_file_row_ = add_row(error.group.get(), tr(kId, "btn-choose-other-file"), "right-large");
    choose_other_file_activated_ = on_activated(choose_other_file_row_.get(), sender, priv::OpenFileChooser{});

    gtk_stack_add_named(stack_.get(), start_page(), "start");
    gtk_stack_add_named(stack_.get(), progress_page(), "progress");
    gtk_stack_add_named(stack_.get(), success_page(), "success");
    gtk_stack_add_named(stack_.get(), error_page(), "error");
    // The start page is made visible directly, without show_page, so no transition or focus is set
    // while the dialog is built.
    gtk_stack_set_visible_child(stack_.get(), start_page());

    // Escape hides the window on every page; a report being written goes on.
    GtkEventController* keys = gtk_event_controller_key_new();
    key_controller_ = Ref<GtkEventController>::ref(keys);
    key_pressed_ = platform::gobj::connect(
        keys, "key-pressed", [window](GtkEventControllerKey*, guint keyval, guint, GdkModifierType) -> gboolean {
            // Other keys return FALSE so they reach the window's other handlers; Escape is
            // consumed here.
            if (keyval != GDK_KEY_Escape) return FALSE;
            gtk_window_close(GTK_WINDOW(window));
            return TRUE;
        });
    // The controller sits on the window, so Escape works whichever page and widget has the focus.
    gtk_widget_add_controller(GTK_WIDGET(window), keys);

    // Every save-dialog response becomes a PrivateMessage: an accepted path becomes CreateReport
    // with that path, and anything else, such as a cancel, becomes NoOperation.
    save_dialog_ = platform::component::Builder<platform::component::SaveDialog>()
                       .launch(report_dialog_frame::save_dialog_settings(kId))
                       .forward(sender.input_sender(), [](platform::component::SaveDialogResponse r) {
                           if (auto* accept = std::get_if<platform::component::SaveDialogAccept>(&r))
                               return create_report_input::PrivateMessage{priv::CreateReport{std::move(accept->path)}};
                           return create_report_input::PrivateMessage{priv::NoOperation{}};
                       });

    // The success text is filled once here from the initial file_name_.
    refresh_success_description();
}

void CreateReportDialog::show_page(GtkWidget* page, GtkStackTransitionType transition) {
    // The transition type is set before the child changes so that this switch uses it.
    gtk_stack_set_transition_type(stack_.get(), transition);
    gtk_stack_set_visible_child(stack_.get(), page);
    // The keyboard goes with the page: Return takes its main action.
    gtk_window_set_focus(window(), main_action(page));
}

// Maps each page to the row that Return activates once it has the focus.
GtkWidget* CreateReportDialog::main_action(GtkWidget* page) const {
    if (page == start_page()) return GTK_WIDGET(choose_file_row_.get());
    if (page == success_page()) return GTK_WIDGET(open_directory_row_.get());
    if (page == error_page()) return GTK_WIDGET(choose_other_file_row_.get());
    return nullptr;  // the progress page waits for the worker
}

// The description is markup holding a mail anchor, so the file name is escaped: a name with '&' or
// '<' would otherwise break the markup.
void CreateReportDialog::refresh_success_description() {
    gtk_spinner_set_spinning(spinner_.get(), TRUE);
    const std::string description = tr(kId, "success-description",
                                       {{"file_name", report_dialog_frame::escape_markup(file_name_)},
                                        {"support_mail", misc::report_support_mail_link(app_name_)}});
    adw_status_page_set_description(success_page_.get(), description.c_str());
}

void CreateReportDialog::open_directory() const {
    // "/tmp/r.zip" opens "/tmp/": the folder the archive went into.
    const std::string directory = std::filesystem::path(file_name_).replace_filename("").string();
    // The directory becomes a URI through GFile, since gtk_show_uri_full takes a URI rather than a
    // path.
    auto file = Ref<GFile>::take(g_file_new_for_path(directory.c_str()));
    char* uri = g_file_get_uri(file.get());
    // The heap copy of the directory goes to opened, which frees it; GDK_CURRENT_TIME stands in
    // because no input event is at hand here.
    gtk_show_uri_full(GTK_WINDOW(window_.get()), uri, GDK_CURRENT_TIME, nullptr, opened, new std::string(directory));
    // g_file_get_uri returns a newly allocated string, freed with g_free once it has been passed
    // on.
    g_free(uri);
}

}  // namespace zyr_investigator::create_report_dialog
