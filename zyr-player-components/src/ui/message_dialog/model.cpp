/*
 * Drives the message dialog's state: each input is logged in a readable form, then a Message sets
 * type, title and text and marks the dialog shown, while the dialog's own button presses either
 * ask the parent for a report or hide the window. Closing a fatal dialog also asks the parent to
 * quit. view then copies title_, hidden_ and type_ onto the widgets.
 */
#include "zyr-player-components/src/ui/message_dialog/model.h"

#include "platform/component/overloaded.h"
#include "platform/display/display.h"
#include "platform/log/log.h"
#include "zyr-player-components/src/localization.h"

namespace zyr_player_components::ui::message_dialog {

namespace {

constexpr const char* kTarget = "zyr_player_components::ui::message_dialog";
using platform::component::Overloaded;

// Names for the debug log only.
std::string_view private_message_name(MessageDialogPrivateMessage message) {
    switch (message) {
        case MessageDialogPrivateMessage::CreateReportButtonPressed: return "CreateReportButtonPressed";
        case MessageDialogPrivateMessage::CloseButtonPressed: return "CloseButtonPressed";
    }
    // Reached only for a value outside the enumerators.
    return "CloseButtonPressed";
}

// A Warning without title and with text x reads as Message(Warning, None, x quoted).
std::string debug_form(const MessageDialogInput& message) {
    return std::visit(Overloaded{
                          [](const message_dialog_input::Message& m) {
                              const std::string title =
                                  m.title ? "Some(" + platform::display::quoted(*m.title) + ")" : "None";
                              return "Message(" + std::string(message_dialog_type_name(m.type)) + ", " + title + ", " +
                                     platform::display::quoted(m.text) + ")";
                          },
                          [](const message_dialog_input::PrivateMessage& p) {
                              return "PrivateMessage(" + std::string(private_message_name(p.message)) + ")";
                          },
                      },
                      message);
}

}  // namespace

std::string_view message_dialog_type_name(MessageDialogType type) {
    switch (type) {
        case MessageDialogType::Fatal: return "Fatal";
        case MessageDialogType::Error: return "Error";
        case MessageDialogType::Warning: return "Warning";
    }
    // Reached only for a value outside the enumerators.
    return "Error";
}

std::string_view message_dialog_output_name(MessageDialogOutput output) {
    return output == MessageDialogOutput::CreateReport ? "CreateReport" : "QuitApp";
}

// The titles are looked up by localization key each time, so they follow whatever text tr gives.
std::string default_title(MessageDialogType type) {
    switch (type) {
        case MessageDialogType::Fatal: return localization::tr("fatal-error-title");
        case MessageDialogType::Error: return localization::tr("error-title");
        case MessageDialogType::Warning: return localization::tr("warning-title");
    }
    return localization::tr("error-title");
}

void MessageDialog::update(MessageDialogInput message, const ComponentSender<MessageDialog>& sender) {
    ZLOG_DEBUG(kTarget, debug_form(message));
    std::visit(Overloaded{
                   [&](message_dialog_input::Message& m) {
                       // A fatal message leaves the application unusable: a later, milder
                       // message replaces its text but not its way out, which is quitting.
                       if (type_ != MessageDialogType::Fatal) type_ = m.type;
                       // The default follows type_, not m.type: after a Fatal message, a Warning
                       // without title still gets the fatal title.
                       title_ = m.title ? std::move(*m.title) : default_title(type_);
                       // The length is given in bytes, so the text need not end where a NUL would.
                       gtk_text_buffer_set_text(text_buffer_.get(), m.text.c_str(), static_cast<int>(m.text.size()));
                       // Takes effect at the next view, which makes the window visible.
                       hidden_ = false;
                   },
                   [&](message_dialog_input::PrivateMessage& p) {
                       switch (p.message) {
                           case MessageDialogPrivateMessage::CreateReportButtonPressed:
                               // The dialog stays open; only the parent acts on the report
                               // request.
                               sender.output(MessageDialogOutput::CreateReport);
                               break;
                           case MessageDialogPrivateMessage::CloseButtonPressed:
                               hidden_ = true;
                               // The window hides on close (see the constructor), so it can be
                               // shown again by a later Message.
                               gtk_window_close(GTK_WINDOW(window_.get()));
                               // QuitApp goes out only for a fatal dialog; other types just hide.
                               if (type_ == MessageDialogType::Fatal) sender.output(MessageDialogOutput::QuitApp);
                               break;
                       }
                   },
               },
               message);
}

}  // namespace zyr_player_components::ui::message_dialog
