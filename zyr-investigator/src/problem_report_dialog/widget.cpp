// Building and refreshing the problem-report dialog's widgets.
#include "zyr-investigator/src/localization.h"
#include "zyr-investigator/src/misc.h"
#include "zyr-investigator/src/problem_report_dialog/model.h"

namespace zyr_investigator::problem_report_dialog {

namespace {

constexpr const char* kId = "problem-report-dialog";

using localization::tr;
namespace priv = problem_report_private;

// The sender and the message are copied into the closure, so every activation of the row queues
// the same private message. The returned connection is kept by the caller.
SignalConnection on_activated(AdwActionRow* row, const ComponentSender<ProblemReportDialog>& sender,
                              ProblemReportDialogPrivate message) {
    return platform::gobj::connect(row, "activated", [sender, message](AdwActionRow*) {
        sender.input(problem_report_input::PrivateMessage{message});
    });
}

}  // namespace

// The bare window; the constructor fills it through build_frame.
AdwWindow* ProblemReportDialog::init_root() { return ADW_WINDOW(adw_window_new()); }

ProblemReportDialog::ProblemReportDialog(ReportDialogInit init, AdwWindow* window,
                                         const ComponentSender<ProblemReportDialog>& sender)
    : app_name_(std::move(init.app_name)),
      binary_name_(std::move(init.binary_name)),
      file_name_(binary_name_ + "_problem_report.zip"),
      window_(Ref<AdwWindow>::ref(window)) {
    // The stack from the frame holds the three pages. show_page and the Escape check in update
    // read it.
    stack_ = Ref<GtkStack>::ref(report_dialog_frame::build_frame(window, tr(kId), 300));

    auto start = report_dialog_frame::status_page(nullptr);
    start_page_ = start.page;
    adw_status_page_set_title(start_page_.get(), tr(kId).c_str());
    adw_status_page_set_description(start_page_.get(), tr(kId, "file-description").c_str());
    AdwActionRow* choose = report_dialog_frame::add_row(start.group.get(), tr(kId, "btn-choose-file"));
    adw_action_row_add_suffix(choose, gtk_image_new_from_icon_name("right-large"));
    choose_file_row_ = Ref<AdwActionRow>::ref(choose);
    // Activating the row opens the save dialog; the export starts only when a path is accepted
    // there.
    choose_file_activated_ = on_activated(choose, sender, priv::OpenFileChooser{});
    AdwActionRow* trash = report_dialog_frame::add_row(start.group.get(), tr(kId, "btn-move-to-trash"));
    // The "error" style class marks the trash row as the destructive choice.
    gtk_widget_add_css_class(GTK_WIDGET(trash), "error");
    move_to_trash_row_ = Ref<AdwActionRow>::ref(trash);
    move_to_trash_activated_ = on_activated(trash, sender, priv::MoveToTrash{});

    // The success page has nothing to choose: the status page alone.
    success_page_ = Ref<AdwStatusPage>::ref_sink(ADW_STATUS_PAGE(adw_status_page_new()));
    gtk_widget_add_css_class(GTK_WIDGET(success_page_.get()), "success");
    adw_status_page_set_title(success_page_.get(), tr(kId, "success-title").c_str());

    auto error = report_dialog_frame::status_page("error");
    error_page_ = error.page;
    AdwActionRow* back = report_dialog_frame::add_row(error.group.get(), tr(kId, "btn-back"));
    adw_action_row_add_prefix(back, gtk_image_new_from_icon_name("left-large"));
    back_row_ = Ref<AdwActionRow>::ref(back);
    back_activated_ = on_activated(back, sender, priv::ShowBackwardToStartPage{});

    // These names are what page_name shows in the debug log.
    gtk_stack_add_named(stack_.get(), start_page(), "start");
    gtk_stack_add_named(stack_.get(), success_page(), "success");
    gtk_stack_add_named(stack_.get(), error_page(), "error");
    // The start page is visible from construction on. Present sets it again for later showings.
    gtk_stack_set_visible_child(stack_.get(), start_page());

    GtkEventController* keys = gtk_event_controller_key_new();
    key_controller_ = Ref<GtkEventController>::ref(keys);
    key_pressed_ = platform::gobj::connect(
        keys, "key-pressed", [sender](GtkEventControllerKey*, guint keyval, guint, GdkModifierType) -> gboolean {
            // Any other key returns FALSE and goes on to the focused widget. TRUE stops Escape
            // from being handled a second time.
            if (keyval != GDK_KEY_Escape) return FALSE;
            sender.input(problem_report_input::PrivateMessage{priv::EscapePressed{}});
            return TRUE;
        });
    gtk_widget_add_controller(GTK_WIDGET(window), keys);

    // However the window is closed, the main window hears of it once; the
    // default handling then hides it.
    close_request_ = platform::gobj::connect(window, "close-request", [sender](GtkWindow*) -> gboolean {
        // Reported before the default handling runs. Returning FALSE lets the window close as
        // usual.
        sender.output(ProblemReportDialogOutput{});
        return FALSE;
    });

    // Each save-dialog response becomes a private message for update. An accepted path becomes
    // CreateReport, and anything else becomes NoOperation.
    save_dialog_ = platform::component::Builder<platform::component::SaveDialog>()
                       .launch(report_dialog_frame::save_dialog_settings(kId))
                       .forward(sender.input_sender(), [](platform::component::SaveDialogResponse r) {
                           if (auto* accept = std::get_if<platform::component::SaveDialogAccept>(&r))
                               return problem_report_input::PrivateMessage{priv::CreateReport{std::move(accept->path)}};
                           return problem_report_input::PrivateMessage{priv::NoOperation{}};
                       });

    // Fills the description with the default name before any export has run.
    refresh_success_description();
}

void ProblemReportDialog::show_page(GtkWidget* page, GtkStackTransitionType transition) {
    // Set before the switch so that this very switch uses the transition.
    gtk_stack_set_transition_type(stack_.get(), transition);
    gtk_stack_set_visible_child(stack_.get(), page);
    // The keyboard goes with the page: Return takes its main action.
    gtk_window_set_focus(window(), main_action(page));
}

GtkWidget* ProblemReportDialog::main_action(GtkWidget* page) const {
    // Return on the start page activates the choose-file row, and on the error page the Back row.
    if (page == start_page()) return GTK_WIDGET(choose_file_row_.get());
    if (page == error_page()) return GTK_WIDGET(back_row_.get());
    return nullptr;  // the success page has nothing to choose
}

void ProblemReportDialog::refresh_success_description() {
    // The file name is escaped for markup so that characters in a chosen path cannot alter the
    // description. The support mail link is inserted as it is.
    const std::string description = tr(kId, "success-description",
                                       {{"file_name", report_dialog_frame::escape_markup(file_name_)},
                                        {"support_mail", misc::problem_report_support_mail_link(app_name_)}});
    adw_status_page_set_description(success_page_.get(), description.c_str());
}

void ProblemReportDialog::show_error(const std::string& title, const std::string& description,
                                     const ComponentSender<ProblemReportDialog>& sender) {
    // The title is set as given, while the description is escaped for markup, since error text can
    // hold paths with any characters.
    adw_status_page_set_title(error_page_.get(), title.c_str());
    adw_status_page_set_description(error_page_.get(), report_dialog_frame::escape_markup(description).c_str());
    // Queued as a SwitchForwardTo like any other forward switch, so it slides left and is logged.
    sender.input(problem_report_input::PrivateMessage{priv::SwitchForwardTo{Ref<GtkWidget>::ref(error_page())}});
}

}  // namespace zyr_investigator::problem_report_dialog
