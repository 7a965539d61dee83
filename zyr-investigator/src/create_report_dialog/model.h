// The dialog in which the user writes a report archive of the current run and
// of the failed runs to a file of their choosing. The archive is written off
// the main thread while a progress page shows; closing the window does not
// stop it.
#pragma once

#include <adwaita.h>

#include <deque>
#include <filesystem>
#include <string>
#include <variant>

#include "platform/component/component.h"
#include "platform/component/file_dialogs.h"
#include "platform/component/job.h"
#include "platform/error/error.h"
#include "platform/gobj/ref.h"
#include "platform/gobj/signal.h"
#include "zyr-investigator/src/report_dialog_frame.h"

namespace zyr_investigator::create_report_dialog {

using platform::component::ComponentSender;
using platform::component::Controller;
using platform::gobj::Ref;
using platform::gobj::SignalConnection;
using report_dialog_frame::ReportDialogInit;

namespace create_report_private {
struct NoOperation {};
struct SwitchForwardTo {
    Ref<GtkWidget> page;
};
struct OpenFileChooser {};
struct CreateReport {
    std::filesystem::path path;
};
struct OpenDirectory {};
}  // namespace create_report_private
using CreateReportDialogPrivate =
    std::variant<create_report_private::NoOperation, create_report_private::SwitchForwardTo,
                 create_report_private::OpenFileChooser, create_report_private::CreateReport,
                 create_report_private::OpenDirectory>;

namespace create_report_input {
// Shows the start page, transient for the window that holds the widget.
struct Present {
    Ref<GtkWidget> widget;
};
struct PrivateMessage {
    CreateReportDialogPrivate message;
};
}  // namespace create_report_input
using CreateReportDialogInput = std::variant<create_report_input::Present, create_report_input::PrivateMessage>;

class CreateReportDialog {
public:
    using Init = ReportDialogInit;
    using Input = CreateReportDialogInput;
    using CommandOutput = platform::Status;
    using Root = AdwWindow;

    static AdwWindow* init_root();
    CreateReportDialog(ReportDialogInit init, AdwWindow* window, const ComponentSender<CreateReportDialog>& sender);
    void update(CreateReportDialogInput message, const ComponentSender<CreateReportDialog>& sender);
    // The result of the report worker.
    void update_cmd(platform::Status result, const ComponentSender<CreateReportDialog>& sender);

    const std::string& file_name() const { return file_name_; }
    bool writing() const { return writing_; }
    GtkWindow* window() const { return GTK_WINDOW(window_.get()); }
    GtkStack* stack() const { return stack_.get(); }
    GtkWidget* start_page() const { return GTK_WIDGET(start_page_.get()); }
    GtkWidget* progress_page() const { return progress_page_.get(); }
    GtkWidget* success_page() const { return GTK_WIDGET(success_page_.get()); }
    GtkWidget* error_page() const { return GTK_WIDGET(error_page_.get()); }
    GtkSpinner* spinner() const { return spinner_.get(); }
    AdwActionRow* choose_file_row() const { return choose_file_row_.get(); }
    AdwActionRow* open_directory_row() const { return open_directory_row_.get(); }
    AdwActionRow* choose_other_file_row() const { return choose_other_file_row_.get(); }
    GtkNativeDialog* save_dialog() const { return GTK_NATIVE_DIALOG(save_dialog_.widget()); }

private:
    // widget.cpp
    // Shows `page` and gives the keyboard focus to its main action.
    void show_page(GtkWidget* page, GtkStackTransitionType transition);
    GtkWidget* main_action(GtkWidget* page) const;
    void refresh_success_description();
    void open_directory() const;

    void start_worker(std::filesystem::path path, const ComponentSender<CreateReportDialog>& sender);

    std::string app_name_;
    std::string binary_name_;
    std::string file_name_;
    // One report at a time: the report core deletes the failed runs it has
    // archived, so two workers at once would pack the same runs twice and race
    // on their deletion. Requests made meanwhile wait here, in order.
    bool writing_ = false;
    std::filesystem::path writing_path_;
    std::deque<std::filesystem::path> waiting_;

    Ref<AdwWindow> window_;
    Ref<GtkStack> stack_;
    Ref<AdwStatusPage> start_page_;
    Ref<GtkWidget> progress_page_;
    Ref<GtkSpinner> spinner_;
    Ref<AdwStatusPage> success_page_;
    Ref<AdwStatusPage> error_page_;
    Ref<AdwActionRow> choose_file_row_;
    Ref<AdwActionRow> open_directory_row_;
    Ref<AdwActionRow> choose_other_file_row_;
    SignalConnection choose_file_activated_;
    SignalConnection open_directory_activated_;
    SignalConnection choose_other_file_activated_;
    Ref<GtkEventController> key_controller_;
    SignalConnection key_pressed_;
    Controller<platform::component::SaveDialog> save_dialog_;
    // Cancelled and joined when the dialog goes, at the program's end: quitting
    // while a report is written ends the report hook's command at once, then
    // waits for the archive instead of deleting the run directory under it.
    // Closing the window only hides it and leaves the job running.
    platform::component::Job<> report_job_;
};

}  // namespace zyr_investigator::create_report_dialog
