// Building and refreshing the rendering dialog.
#include "platform/log/log.h"
#include "src/localization/localization.h"
#include "src/ui/editor/rendering_dialog/model.h"

namespace zyr_player::ui::editor::rendering_dialog {

using localization::tr;

AdwWindow* RenderingDialog::init_root() { return ADW_WINDOW(adw_window_new()); }

// Builds the whole window once. Every later input changes only the title, the bar's fraction and
// text, and the button's label, through view().
RenderingDialog::RenderingDialog(std::monostate, AdwWindow* window, const ComponentSender<RenderingDialog>& sender)
    : window_(Ref<AdwWindow>::ref(window)) {
    GtkWindow* gtk_window = GTK_WINDOW(window);
    gtk_window_set_modal(gtk_window, TRUE);
    // Closing hides the window instead of destroying it, so the same window and widgets serve
    // every job.
    gtk_window_set_hide_on_close(gtk_window, TRUE);
    gtk_window_set_destroy_with_parent(gtk_window, TRUE);
    // A width of 500 with -1 for the height: the height is the content's natural one.
    gtk_window_set_default_size(gtk_window, 500, -1);
    gtk_window_set_resizable(gtk_window, FALSE);

    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* header = adw_header_bar_new();
    // Only the dialog's own button ends it: closing must not look like a cancel.
    adw_header_bar_set_show_end_title_buttons(ADW_HEADER_BAR(header), FALSE);
    gtk_box_append(GTK_BOX(content), header);

    GtkWidget* body = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_widget_set_margin_top(body, 8);
    gtk_widget_set_margin_bottom(body, 8);
    gtk_widget_set_margin_start(body, 8);
    gtk_widget_set_margin_end(body, 8);

    GtkWidget* description = gtk_label_new(tr("editor-description").c_str());
    gtk_label_set_wrap(GTK_LABEL(description), TRUE);
    gtk_label_set_wrap_mode(GTK_LABEL(description), PANGO_WRAP_WORD);
    gtk_box_append(GTK_BOX(body), description);

    GtkWidget* progress = gtk_progress_bar_new();
    // The bar starts full, as progress_fraction would show it for a job that has ended.
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(progress), 1.0);
    // Each pulse moves the bouncing block by a quarter of the bar, for the phases that have no
    // position to show.
    gtk_progress_bar_set_pulse_step(GTK_PROGRESS_BAR(progress), 0.25);
    gtk_progress_bar_set_show_text(GTK_PROGRESS_BAR(progress), TRUE);
    // Text shown but empty: with show-text on and no text, GTK would print the percentage instead
    // of the time left.
    gtk_progress_bar_set_text(GTK_PROGRESS_BAR(progress), "");
    progress_ = Ref<GtkProgressBar>::ref(GTK_PROGRESS_BAR(progress));
    gtk_box_append(GTK_BOX(body), progress);

    GtkWidget* separator = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_widget_set_hexpand(separator, TRUE);
    gtk_box_append(GTK_BOX(body), separator);

    // The label matches the Finished state the dialog starts in; view() switches it to the cancel
    // label while a job runs.
    GtkWidget* button = gtk_button_new_with_mnemonic(tr("editor-btn-ok").c_str());
    gtk_widget_add_css_class(button, "flat");
    button_ = Ref<GtkButton>::ref(GTK_BUTTON(button));
    gtk_box_append(GTK_BOX(body), button);
    // The click carries no state of its own. Whether it cancels or closes is decided when the
    // ButtonPressed input is handled, from the state at that moment.
    clicked_ = platform::gobj::connect(
        button, "clicked", [sender](GtkButton*) { sender.input(rendering_input::PrivateMessage{ButtonPressed{}}); });

    gtk_box_append(GTK_BOX(content), body);
    adw_window_set_content(window, content);
    // The handler holds its own copy of the shared flag, so it never touches the dialog object.
    // TRUE stops the close; FALSE lets hide-on-close hide the window.
    close_request_ = platform::gobj::connect(window, "close-request", [runs = job_runs_](GtkWindow*) -> gboolean {
        if (!*runs) return FALSE;
        ZLOG_DEBUG("zyr_player::ui::editor::rendering_dialog", "Close request refused: a job runs");
        return TRUE;
    });
    // No title before a job has a phase: the state a dialog starts in is the
    // end of a job, and no job has completed yet.
}

void RenderingDialog::present() { gtk_window_present(window()); }

// The order matters: gtk_window_close emits close-request, whose handler reads the flag that
// guard_close sets from state_ just before. So the close goes through only once state_ is
// Finished.
void RenderingDialog::close() {
    guard_close();
    gtk_window_close(window());
}

// True for Extract, AnalyzeFiles and Rendering; false only for Finished.
void RenderingDialog::guard_close() { *job_runs_ = !std::holds_alternative<rendering_state::Finished>(state_); }

void RenderingDialog::view() {
    if (skip_view_) return;
    gtk_window_set_title(window(), title_text(state_).c_str());
    gtk_progress_bar_set_fraction(progress_.get(), progress_fraction(state_));
    gtk_progress_bar_set_text(progress_.get(), eta_text_.c_str());
    gtk_button_set_label(
        button_.get(),
        tr(std::holds_alternative<rendering_state::Finished>(state_) ? "editor-btn-ok" : "editor-btn-cancel").c_str());
    // present_ is a one-shot flag, cleared before presenting so a later view() does not raise the
    // window again. It comes last, after the title and bar already show the new phase.
    if (present_) {
        present_ = false;
        present();
    }
}

}  // namespace zyr_player::ui::editor::rendering_dialog
