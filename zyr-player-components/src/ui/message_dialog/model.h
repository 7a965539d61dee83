// The modal window in which the application shows errors and warnings: a
// read-only, scrollable text with a "Create report" button and a close button.
#pragma once

#include <adwaita.h>

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/component/component.h"
#include "platform/gobj/ref.h"
#include "platform/gobj/signal.h"

namespace zyr_player_components::ui::message_dialog {

using platform::component::ComponentSender;
using platform::gobj::Ref;
using platform::gobj::SignalConnection;

// Fatal stays once set: update never lowers type_ from Fatal.
enum class MessageDialogType { Fatal, Error, Warning };

// The type's name as used in the debug log.
std::string_view message_dialog_type_name(MessageDialogType type);
// The text of the type's default title ("Fatal Error", "Error", "Warning").
std::string default_title(MessageDialogType type);

// Sent by the dialog's own buttons and its Escape key handler, never by the parent.
enum class MessageDialogPrivateMessage { CreateReportButtonPressed, CloseButtonPressed };

namespace message_dialog_input {
// A request from the parent to show the dialog.
struct Message {
    MessageDialogType type;
    // When absent, update uses default_title of the resulting type.
    std::optional<std::string> title;
    // Replaces the whole text shown.
    std::string text;
};
struct PrivateMessage {
    MessageDialogPrivateMessage message;
};
}  // namespace message_dialog_input

using MessageDialogInput = std::variant<message_dialog_input::Message, message_dialog_input::PrivateMessage>;

// CreateReport follows the report button; QuitApp follows a close of a fatal dialog.
enum class MessageDialogOutput { CreateReport, QuitApp };

std::string_view message_dialog_output_name(MessageDialogOutput output);

class MessageDialog {
public:
    using Init = std::monostate;
    using Input = MessageDialogInput;
    using Output = MessageDialogOutput;
    using Root = AdwWindow;

    // A new window for the constructor to fill.
    static AdwWindow* init_root();
    MessageDialog(std::monostate, AdwWindow* window, const ComponentSender<MessageDialog>& sender);
    void update(MessageDialogInput message, const ComponentSender<MessageDialog>& sender);
    // Copies the model's state onto the widgets; it reads no widget.
    void view();

    const std::string& title() const { return title_; }
    MessageDialogType type() const { return type_; }
    bool hidden() const { return hidden_; }
    // The buffer shown by the dialog's read-only text view.
    GtkTextBuffer* text_buffer() const { return text_buffer_.get(); }
    GtkButton* create_report_button() const { return create_report_button_.get(); }
    GtkButton* close_button() const { return close_button_.get(); }
    GtkWindow* window() const { return GTK_WINDOW(window_.get()); }

private:
    std::string title_;
    Ref<GtkTextBuffer> text_buffer_;
    // Starts hidden, so nothing shows until the first Message.
    bool hidden_ = true;
    // The type before any Message, so a close before then emits no QuitApp.
    MessageDialogType type_ = MessageDialogType::Error;

    // Held so update and view can reach the window after the constructor.
    Ref<AdwWindow> window_;
    Ref<GtkButton> create_report_button_;
    Ref<GtkButton> close_button_;
    // Connections made in the constructor, kept for the dialog's lifetime along with their
    // handlers.
    SignalConnection create_report_clicked_;
    SignalConnection close_clicked_;
    // The Escape key controller added to the window.
    Ref<GtkEventController> key_controller_;
    SignalConnection key_pressed_;
};

}  // namespace zyr_player_components::ui::message_dialog
