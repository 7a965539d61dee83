// Building and refreshing the message dialog's widgets.
#include "zyr-player-components/src/localization.h"
#include "zyr-player-components/src/ui/message_dialog/model.h"

namespace zyr_player_components::ui::message_dialog {

using localization::tr;

AdwWindow* MessageDialog::init_root() { return ADW_WINDOW(adw_window_new()); }

// Builds the window: a header bar, a scrollable read-only text view over text_buffer_, and two
// equal-width buttons, each button and the Escape key sending its private message to update.
MessageDialog::MessageDialog(std::monostate, AdwWindow* window, const ComponentSender<MessageDialog>& sender)
    : text_buffer_(Ref<GtkTextBuffer>::take(gtk_text_buffer_new(nullptr))), window_(Ref<AdwWindow>::ref(window)) {
    GtkWindow* gtk_window = GTK_WINDOW(window);
    // The real title is set by view.
    gtk_window_set_title(gtk_window, "");
    gtk_window_set_modal(gtk_window, TRUE);
    // A close request hides the window instead of destroying it, so the same window serves every
    // Message.
    gtk_window_set_hide_on_close(gtk_window, TRUE);
    gtk_window_set_destroy_with_parent(gtk_window, TRUE);
    // 800 by 500 is the smallest size the window takes.
    gtk_widget_set_size_request(GTK_WIDGET(window), 800, 500);
    // Matches hidden_ starting true.
    gtk_widget_set_visible(GTK_WIDGET(window), FALSE);

    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* header = adw_header_bar_new();
    // Without end title buttons, closing goes through the close button or Escape, both handled in
    // update.
    adw_header_bar_set_show_end_title_buttons(ADW_HEADER_BAR(header), FALSE);
    gtk_box_append(GTK_BOX(content), header);

    GtkWidget* inner = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_widget_set_margin_top(inner, 8);
    gtk_widget_set_margin_bottom(inner, 8);
    gtk_widget_set_margin_start(inner, 8);
    gtk_widget_set_margin_end(inner, 8);
    gtk_box_append(GTK_BOX(content), inner);

    GtkWidget* scrolled = gtk_scrolled_window_new();
    gtk_widget_set_hexpand(scrolled, TRUE);
    gtk_widget_set_vexpand(scrolled, TRUE);
    // The vertical scrollbar always shows; the horizontal one only when needed, which word
    // wrapping mostly avoids.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC, GTK_POLICY_ALWAYS);
    GtkWidget* text_view = gtk_text_view_new_with_buffer(text_buffer_.get());
    gtk_widget_set_hexpand(text_view, TRUE);
    gtk_widget_set_vexpand(text_view, TRUE);
    // The text is for reading only; no cursor is drawn either.
    gtk_text_view_set_editable(GTK_TEXT_VIEW(text_view), FALSE);
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(text_view), GTK_WRAP_WORD);
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(text_view), FALSE);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), text_view);
    gtk_box_append(GTK_BOX(inner), scrolled);

    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_hexpand(buttons, TRUE);
    // Homogeneous, so both buttons take the same width.
    gtk_box_set_homogeneous(GTK_BOX(buttons), TRUE);
    GtkWidget* create_report = gtk_button_new_with_label(tr("create-report").c_str());
    gtk_widget_set_hexpand(create_report, TRUE);
    create_report_button_ = Ref<GtkButton>::ref(GTK_BUTTON(create_report));
    create_report_clicked_ = platform::gobj::connect(create_report, "clicked", [sender](GtkButton*) {
        sender.input(message_dialog_input::PrivateMessage{MessageDialogPrivateMessage::CreateReportButtonPressed});
    });
    gtk_box_append(GTK_BOX(buttons), create_report);
    GtkWidget* close = gtk_button_new_with_label(tr("close").c_str());
    // The error style class marks the button that closes, or quits for a fatal message.
    gtk_widget_add_css_class(close, "error");
    gtk_widget_set_hexpand(close, TRUE);
    close_button_ = Ref<GtkButton>::ref(GTK_BUTTON(close));
    close_clicked_ = platform::gobj::connect(close, "clicked", [sender](GtkButton*) {
        sender.input(message_dialog_input::PrivateMessage{MessageDialogPrivateMessage::CloseButtonPressed});
    });
    gtk_box_append(GTK_BOX(buttons), close);
    gtk_box_append(GTK_BOX(inner), buttons);

    adw_window_set_content(window, content);

    GtkEventController* keys = gtk_event_controller_key_new();
    key_controller_ = Ref<GtkEventController>::ref(keys);
    key_pressed_ = platform::gobj::connect(
        keys, "key-pressed", [sender](GtkEventControllerKey*, guint keyval, guint, GdkModifierType) -> gboolean {
            // Any other key returns FALSE and goes on to other handlers; Escape is consumed.
            if (keyval != GDK_KEY_Escape) return FALSE;
            sender.input(message_dialog_input::PrivateMessage{MessageDialogPrivateMessage::CloseButtonPressed});
            return TRUE;
        });
    gtk_widget_add_controller(GTK_WIDGET(window), keys);
}

// Called after update; the labels are looked up again each time, so they take the current text of
// tr.
void MessageDialog::view() {
    gtk_window_set_title(GTK_WINDOW(window_.get()), title_.c_str());
    gtk_widget_set_visible(GTK_WIDGET(window_.get()), !hidden_);
    gtk_button_set_label(create_report_button_.get(), tr("create-report").c_str());
    // A fatal dialog's close button reads as quit, since closing it emits QuitApp.
    gtk_button_set_label(close_button_.get(), tr(type_ == MessageDialogType::Fatal ? "quit" : "close").c_str());
}

}  // namespace zyr_player_components::ui::message_dialog
