/*
 * Drives the create-report dialog. update handles Present and private messages: it switches stack
 * pages, opens the save dialog and requests reports. start_worker runs proc_dir::create_report as
 * a background job, and update_cmd receives its Status. Only one report is written at a time:
 * writing_ marks a running job, paths chosen meanwhile queue in waiting_, and each one starts in
 * order as the previous job finishes. Every message is first logged in a readable form built by
 * debug_form.
 */
#include "zyr-investigator/src/create_report_dialog/model.h"

#include "platform/component/overloaded.h"
#include "platform/display/display.h"
#include "platform/log/log.h"
#include "zyr-investigator/src/proc_dir.h"

namespace zyr_investigator::create_report_dialog {

namespace {

constexpr const char* kTarget = "zyr_investigator::create_report_dialog::model";

using platform::component::Overloaded;
namespace priv = create_report_private;
namespace input = create_report_input;

std::string page_name(GtkStack* stack, GtkWidget* page) {
    // gtk_stack_get_page is only called with a widget, and a missing page or name falls back to
    // "?", so the log line can always be built.
    GtkStackPage* stack_page = page ? gtk_stack_get_page(stack, page) : nullptr;
    const char* name = stack_page ? gtk_stack_page_get_name(stack_page) : nullptr;
    return name ? name : "?";
}

// For example, a CreateReport message is logged as PrivateMessage(CreateReport(...)) with the path
// quoted by platform::display::quoted.
std::string debug_form(GtkStack* stack, const CreateReportDialogInput& message) {
    return std::visit(
        Overloaded{
            [](const input::Present& m) {
                return "Present(" + std::string(m.widget ? G_OBJECT_TYPE_NAME(m.widget.get()) : "None") + ")";
            },
            [stack](const input::PrivateMessage& m) {
                return "PrivateMessage(" +
                       std::visit(Overloaded{
                                      [](const priv::NoOperation&) -> std::string { return "NoOperation"; },
                                      [stack](const priv::SwitchForwardTo& s) -> std::string {
                                          return "SwitchForwardTo(" + page_name(stack, s.page.get()) + ")";
                                      },
                                      [](const priv::OpenFileChooser&) -> std::string { return "OpenFileChooser"; },
                                      [](const priv::CreateReport& c) -> std::string {
                                          return "CreateReport(" + platform::display::quoted(c.path.string()) + ")";
                                      },
                                      [](const priv::OpenDirectory&) -> std::string { return "OpenDirectory"; },
                                  },
                                  m.message) +
                       ")";
            },
        },
        message);
}

}  // namespace

void CreateReportDialog::update(CreateReportDialogInput message, const ComponentSender<CreateReportDialog>& sender) {
    // The message is logged before the visit, because the handlers move the path out of it.
    ZLOG_DEBUG(kTarget, debug_form(stack_.get(), message));
    std::visit(Overloaded{
                   [&](input::Present& m) {
                       // Each Present restarts at the start page without animation and resets the
                       // suggested name; for example, binary_name_ "foo" gives "foo_report.zip".
                       show_page(start_page(), GTK_STACK_TRANSITION_TYPE_NONE);
                       file_name_ = binary_name_ + "_report.zip";
                       report_dialog_frame::set_parent(window(), save_dialog(), m.widget.get());
                       gtk_window_present(window());
                   },
                   [&](input::PrivateMessage& p) {
                       std::visit(Overloaded{
                                      [](priv::NoOperation&) {},
                                      [&](priv::SwitchForwardTo& s) {
                                          show_page(s.page.get(), GTK_STACK_TRANSITION_TYPE_SLIDE_LEFT);
                                      },
                                      [&](priv::OpenFileChooser&) {
                                          // Offers file_name_ as the suggested name, which after a
                                          // CreateReport is the text of the last path chosen.
                                          save_dialog_.emit(platform::component::SaveDialog::SaveAs{file_name_});
                                      },
                                      [&](priv::CreateReport& c) {
                                          // Stores the chosen path's text so that a later
                                          // OpenFileChooser suggests it.
                                          file_name_ = report_dialog_frame::path_text(c.path);
                                          show_page(progress_page(), GTK_STACK_TRANSITION_TYPE_NONE);
                                          // A request that arrives while a job runs is queued
                                          // rather than started, so two jobs never write at once;
                                          // the progress page is shown in both cases.
                                          if (writing_)
                                              waiting_.push_back(std::move(c.path));
                                          else
                                              start_worker(std::move(c.path), sender);
                                          refresh_success_description();
                                      },
                                      [&](priv::OpenDirectory&) { open_directory(); },
                                  },
                                  p.message);
                   },
               },
               message);
}

void CreateReportDialog::start_worker(std::filesystem::path path, const ComponentSender<CreateReportDialog>& sender) {
    writing_ = true;
    // The path is copied here before it moves into the job, because update_cmd logs it when the
    // result is superseded.
    writing_path_ = path;
    // Cancelling the job (the dialog goes when the program quits) ends the
    // report hook's external command at once; the archive is still written,
    // from what was collected until then.
    report_job_.start(
        sender, "zyr_report",
        [path = std::move(path)](const platform::component::JobContext<platform::component::NoMessage>& job) {
            // Makes the job's cancellable the thread's current one while create_report runs, so
            // code under it can reach it with g_cancellable_get_current; it is popped again
            // afterwards.
            g_cancellable_push_current(job.cancellable());
            platform::Status written = proc_dir::create_report(path);
            g_cancellable_pop_current(job.cancellable());
            return written;
        });
}

void CreateReportDialog::update_cmd(platform::Status result, const ComponentSender<CreateReportDialog>& sender) {
    // start_worker sets writing_ back to true if a queued path follows.
    writing_ = false;
    if (!waiting_.empty()) {
        // The pages already show the newer request; this result only goes to the log.
        if (result)
            ZLOG_INFO(kTarget, "Report written to " + platform::display::quoted(writing_path_.string()));
        else
            ZLOG_WARN(kTarget, "Cannot create report " + platform::display::quoted(writing_path_.string()) + ": " +
                                   result.error().full());
        // The oldest queued path goes next, so every queued request is still written, one after
        // another.
        std::filesystem::path next = std::move(waiting_.front());
        waiting_.pop_front();
        start_worker(std::move(next), sender);
        return;
    }
    if (result) {
        // The page switch is sent as an input message, so it goes through update and is logged
        // like the others.
        sender.input(input::PrivateMessage{priv::SwitchForwardTo{Ref<GtkWidget>::ref(success_page())}});
        return;
    }
    // The error text is escaped, because the status page renders its description as markup.
    adw_status_page_set_description(error_page_.get(),
                                    report_dialog_frame::escape_markup(result.error().full()).c_str());
    sender.input(input::PrivateMessage{priv::SwitchForwardTo{Ref<GtkWidget>::ref(error_page())}});
}

}  // namespace zyr_investigator::create_report_dialog
