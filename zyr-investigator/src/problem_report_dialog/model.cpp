/*
 * Handles every message the dialog receives and exports the failed runs. Present resets the dialog
 * to its start page and shows the window. Private messages move between the stack's pages, open
 * the save dialog, export the runs to the chosen path, or move them to the trash. Most page
 * changes made by handlers are sent back through sender.input as SwitchForwardTo or
 * SwitchBackwardTo, so each is logged and handled like any other message. The export stats the
 * destination before and after, to tell an archive that was written from a run of the export that
 * wrote nothing.
 */
#include "zyr-investigator/src/problem_report_dialog/model.h"

#include <sys/stat.h>

#include "platform/component/overloaded.h"
#include "platform/display/display.h"
#include "platform/log/log.h"
#include "zyr-investigator/src/localization.h"
#include "zyr-investigator/src/proc_dir.h"

namespace zyr_investigator::problem_report_dialog {

namespace {

constexpr const char* kId = "problem-report-dialog";
constexpr const char* kTarget = "zyr_investigator::problem_report_dialog::model";

using platform::component::Overloaded;
namespace priv = problem_report_private;
namespace input = problem_report_input;
using localization::tr;

// Gives the name the stack registered for `page`, for log text only; "?" when the page is null or
// no page or name is found.
std::string page_name(GtkStack* stack, GtkWidget* page) {
    GtkStackPage* stack_page = page ? gtk_stack_get_page(stack, page) : nullptr;
    const char* name = stack_page ? gtk_stack_page_get_name(stack_page) : nullptr;
    return name ? name : "?";
}

// The inner visitor is built once and applied to the private variant. Every alternative of
// ProblemReportDialogPrivate needs its own lambda here, or std::visit does not compile.
std::string debug_form(GtkStack* stack, const ProblemReportDialogInput& message) {
    const auto private_form = Overloaded{
        [](const priv::NoOperation&) -> std::string { return "NoOperation"; },
        [stack](const priv::SwitchForwardTo& s) -> std::string {
            return "SwitchForwardTo(" + page_name(stack, s.page.get()) + ")";
        },
        [stack](const priv::SwitchBackwardTo& s) -> std::string {
            return "SwitchBackwardTo(" + page_name(stack, s.page.get()) + ")";
        },
        [](const priv::ShowBackwardToStartPage&) -> std::string { return "ShowBackwardToStartPage"; },
        [](const priv::OpenFileChooser&) -> std::string { return "OpenFileChooser"; },
        [](const priv::CreateReport& c) -> std::string {
            return "CreateReport(" + platform::display::quoted(c.path.string()) + ")";
        },
        [](const priv::MoveToTrash&) -> std::string { return "MoveToTrash"; },
        [](const priv::EscapePressed&) -> std::string { return "EscapePressed"; },
    };
    return std::visit(Overloaded{
                          [](const input::Present& m) {
                              // A Present without a widget is logged as "Present(None)".
                              return "Present(" + std::string(m.widget ? G_OBJECT_TYPE_NAME(m.widget.get()) : "None") +
                                     ")";
                          },
                          [&](const input::PrivateMessage& m) {
                              return "PrivateMessage(" + std::visit(private_form, m.message) + ")";
                          },
                      },
                      message);
}

// What identifies the file at a path closely enough to tell whether it was
// written: a new file, another inode, or a new modification time.
struct FileStamp {
    // False for a missing path, a failed stat or anything but a regular file, so all of those
    // compare equal to one another.
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    struct timespec modified {};
    off_t size = 0;

    // stat follows links, so a link to a regular file stamps that file.
    static FileStamp of(const std::filesystem::path& path) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
        return {true, st.st_dev, st.st_ino, st.st_mtim, st.st_size};
    }
    // Every field counts, nanoseconds included, so a rewrite of the same size within one second
    // still differs where the file system records nanoseconds.
    bool same_as(const FileStamp& o) const {
        return exists == o.exists && device == o.device && inode == o.inode && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && size == o.size;
    }
};

}  // namespace

// Each message is logged before it is handled, including those the handlers send back to
// themselves.
void ProblemReportDialog::update(ProblemReportDialogInput message, const ComponentSender<ProblemReportDialog>& sender) {
    ZLOG_DEBUG(kTarget, debug_form(stack_.get(), message));
    std::visit(Overloaded{
                   [&](input::Present& m) {
                       // Always back to the start page without animation, so a dialog presented
                       // again never opens on the success or error page left from an earlier
                       // showing.
                       show_page(start_page(), GTK_STACK_TRANSITION_TYPE_NONE);
                       // The chosen name from an earlier showing is dropped: for a binary_name_ of
                       // "x" the suggestion is "x_problem_report.zip" again.
                       file_name_ = binary_name_ + "_problem_report.zip";
                       report_dialog_frame::set_parent(window(), save_dialog(), m.widget.get());
                       gtk_window_present(window());
                   },
                   [&](input::PrivateMessage& p) {
                       std::visit(Overloaded{
                                      [](priv::NoOperation&) {},
                                      [&](priv::SwitchForwardTo& s) {
                                          show_page(s.page.get(), GTK_STACK_TRANSITION_TYPE_SLIDE_LEFT);
                                      },
                                      [&](priv::SwitchBackwardTo& s) {
                                          show_page(s.page.get(), GTK_STACK_TRANSITION_TYPE_SLIDE_RIGHT);
                                      },
                                      [&](priv::ShowBackwardToStartPage&) {
                                          // Sent through the queue as a SwitchBackwardTo instead
                                          // of calling show_page, so it slides right and is logged
                                          // like any backward switch.
                                          sender.input(input::PrivateMessage{
                                              priv::SwitchBackwardTo{Ref<GtkWidget>::ref(start_page())}});
                                      },
                                      [&](priv::OpenFileChooser&) {
                                          // Suggests file_name_, so after an export the chooser
                                          // proposes the name last chosen.
                                          save_dialog_.emit(platform::component::SaveDialog::SaveAs{file_name_});
                                      },
                                      [&](priv::CreateReport& c) {
                                          // Set before the export so that both the success
                                          // description and the next chooser use the chosen name,
                                          // even when the export then fails.
                                          file_name_ = report_dialog_frame::path_text(c.path);
                                          export_runs(c.path, sender);
                                          // Runs whether or not the export succeeded; after a
                                          // failure only the text of the hidden success page
                                          // changes.
                                          refresh_success_description();
                                      },
                                      [&](priv::MoveToTrash&) {
                                          // Success closes the window, which fires close-request
                                          // and so the output to the main window. A failure shows
                                          // the error's full text on the error page instead.
                                          platform::Status moved = proc_dir::move_failed_runs_to_trash();
                                          if (moved)
                                              gtk_window_close(window());
                                          else
                                              show_error(tr(kId, "error-move-title"), moved.error().full(), sender);
                                      },
                                      [&](priv::EscapePressed&) {
                                          // Escape on the error page goes back to the start page;
                                          // on the start or success page it closes the window.
                                          if (gtk_stack_get_visible_child(stack_.get()) == error_page())
                                              sender.input(input::PrivateMessage{priv::ShowBackwardToStartPage{}});
                                          else
                                              gtk_window_close(window());
                                      },
                                  },
                                  p.message);
                   },
               },
               message);
}

void ProblemReportDialog::export_runs(const std::filesystem::path& path,
                                      const ComponentSender<ProblemReportDialog>& sender) {
    // Taken before the export so that an untouched file already at the path is not mistaken for a
    // new archive.
    const FileStamp before = FileStamp::of(path);
    platform::Status exported = proc_dir::export_bug_report(path);
    if (!exported) {
        show_error(tr(kId, "error-create-title"), exported.error().full(), sender);
        return;
    }
    // With no failed run left (another run exported or removed them since the
    // dialog opened) the export succeeds without writing anything; saying the
    // report was saved would send the user looking for a file that is not there.
    const FileStamp after = FileStamp::of(path);
    // Example: no file was at the path before, and the export wrote none, so after.exists is false
    // and the error page shows instead. Likewise when a file was there and the export left its
    // inode, size and time unchanged.
    if (!after.exists || after.same_as(before)) {
        show_error(tr(kId, "error-create-title"), tr("no-bug-reports"), sender);
        return;
    }
    // Success is reached only through the queue, after both checks have passed.
    sender.input(input::PrivateMessage{priv::SwitchForwardTo{Ref<GtkWidget>::ref(success_page())}});
}

}  // namespace zyr_investigator::problem_report_dialog
