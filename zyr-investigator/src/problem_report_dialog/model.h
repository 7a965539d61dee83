// The dialog shown at start-up when earlier runs failed: it exports them into
// an archive of the user's choosing or moves them to the desktop trash. Every
// close of its window is reported, so that the main window can go on starting.
#pragma once

#include <adwaita.h>

#include <filesystem>
#include <string>
#include <variant>

#include "platform/component/component.h"
#include "platform/component/file_dialogs.h"
#include "platform/gobj/ref.h"
#include "platform/gobj/signal.h"
#include "zyr-investigator/src/report_dialog_frame.h"

namespace zyr_investigator::problem_report_dialog {

using platform::component::ComponentSender;
using platform::component::Controller;
using platform::gobj::Ref;
using platform::gobj::SignalConnection;
using report_dialog_frame::ReportDialogInit;

namespace problem_report_private {
// Sent when the save dialog closes without a path, so a cancel changes nothing.
struct NoOperation {};
// A page to show while sliding left.
struct SwitchForwardTo {
    Ref<GtkWidget> page;
};
// A page to show while sliding right.
struct SwitchBackwardTo {
    Ref<GtkWidget> page;
};
// Sent by the Back row and by Escape on the error page; it becomes a SwitchBackwardTo to the start
// page.
struct ShowBackwardToStartPage {};
struct OpenFileChooser {};
// The path accepted in the save dialog; the export writes the archive there.
struct CreateReport {
    std::filesystem::path path;
};
// Sent by the trash row; the window closes only when the move succeeds.
struct MoveToTrash {};
// Sent by the window's key controller for Escape alone.
struct EscapePressed {};
}  // namespace problem_report_private
using ProblemReportDialogPrivate =
    std::variant<problem_report_private::NoOperation, problem_report_private::SwitchForwardTo,
                 problem_report_private::SwitchBackwardTo, problem_report_private::ShowBackwardToStartPage,
                 problem_report_private::OpenFileChooser, problem_report_private::CreateReport,
                 problem_report_private::MoveToTrash, problem_report_private::EscapePressed>;

namespace problem_report_input {
// Shows the start page, transient for the window that holds the widget.
struct Present {
    // Used to find the window the dialog is shown over; may be null.
    Ref<GtkWidget> widget;
};
// Wraps what the dialog sends itself from its rows, keys and save dialog, so that one update
// handles these alongside Present.
struct PrivateMessage {
    ProblemReportDialogPrivate message;
};
}  // namespace problem_report_input
using ProblemReportDialogInput = std::variant<problem_report_input::Present, problem_report_input::PrivateMessage>;

// The window was asked to close.
struct ProblemReportDialogOutput {};

// Built once around its root window. The constructor creates the widgets and connects them, and
// every later change goes through update.
class ProblemReportDialog {
public:
    using Init = ReportDialogInit;
    using Input = ProblemReportDialogInput;
    using Output = ProblemReportDialogOutput;
    using Root = AdwWindow;

    static AdwWindow* init_root();
    ProblemReportDialog(ReportDialogInit init, AdwWindow* window, const ComponentSender<ProblemReportDialog>& sender);
    void update(ProblemReportDialogInput message, const ComponentSender<ProblemReportDialog>& sender);

    // The suggested archive name: the default after each Present, then the last path chosen.
    const std::string& file_name() const { return file_name_; }
    GtkWindow* window() const { return GTK_WINDOW(window_.get()); }
    GtkStack* stack() const { return stack_.get(); }
    GtkWidget* start_page() const { return GTK_WIDGET(start_page_.get()); }
    GtkWidget* success_page() const { return GTK_WIDGET(success_page_.get()); }
    GtkWidget* error_page() const { return GTK_WIDGET(error_page_.get()); }
    AdwActionRow* choose_file_row() const { return choose_file_row_.get(); }
    AdwActionRow* move_to_trash_row() const { return move_to_trash_row_.get(); }
    AdwActionRow* back_row() const { return back_row_.get(); }
    // The native dialog of the save-dialog controller.
    GtkNativeDialog* save_dialog() const { return GTK_NATIVE_DIALOG(save_dialog_.widget()); }

private:
    // widget.cpp
    // Shows `page` and gives the keyboard focus to its main action.
    void show_page(GtkWidget* page, GtkStackTransitionType transition);
    // The widget that takes the keyboard focus on `page`; null for the success page.
    GtkWidget* main_action(GtkWidget* page) const;
    void refresh_success_description();
    void show_error(const std::string& title, const std::string& description,
                    const ComponentSender<ProblemReportDialog>& sender);

    // Exports to `path` and switches to the success page, or to the error page when the export
    // fails or writes nothing.
    void export_runs(const std::filesystem::path& path, const ComponentSender<ProblemReportDialog>& sender);

    // Fills the support mail link in the success description.
    std::string app_name_;
    // Forms the default archive name.
    std::string binary_name_;
    std::string file_name_;

    Ref<AdwWindow> window_;
    Ref<GtkStack> stack_;
    Ref<AdwStatusPage> start_page_;
    Ref<AdwStatusPage> success_page_;
    Ref<AdwStatusPage> error_page_;
    Ref<AdwActionRow> choose_file_row_;
    Ref<AdwActionRow> move_to_trash_row_;
    Ref<AdwActionRow> back_row_;
    SignalConnection choose_file_activated_;
    SignalConnection move_to_trash_activated_;
    SignalConnection back_activated_;
    Ref<GtkEventController> key_controller_;
    SignalConnection key_pressed_;
    SignalConnection close_request_;
    Controller<platform::component::SaveDialog> save_dialog_;
};

}  // namespace zyr_investigator::problem_report_dialog
