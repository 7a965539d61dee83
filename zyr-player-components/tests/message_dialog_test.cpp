// The message dialog in a real window: titles and buttons by message type,
// what closing it reports, Escape, and a fatal message that stays fatal.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/gtk_init.h"
#include "tests/support/key_press.h"
#include "tests/support/main_loop.h"
#include "zyr-player-components/src/localization.h"
#include "zyr-player-components/src/ui/message_dialog/model.h"
#include "zyr-player-components/tests/output_lines.h"

namespace zyr_player_components::ui::message_dialog {
namespace {

using platform::component::Builder;
using platform::component::Controller;
using platform::component::Sender;
using Type = MessageDialogType;

using zyr_test::run_for;
using zyr_test::run_until;

// The names of the outputs.
using OutputLog = zyr_player_components::testing::OutputLines<MessageDialogOutput>;

// The dialog launched as the application launches it, with its outputs recorded.
struct Dialog {
    // Records each output by its name; the log is shared, so the forwarding sender and the test
    // read the same lines.
    std::shared_ptr<OutputLog> log = std::make_shared<OutputLog>(
        [](const MessageDialogOutput& o) { return std::string(message_dialog_output_name(o)); });
    Controller<MessageDialog> dialog;
    unsigned handled = 0;

    Dialog() {
        // Launches with default init and forwards every output unchanged into the log.
        dialog = Builder<MessageDialog>().launch({}).forward(Sender<MessageDialogOutput>(log),
                                                             [](MessageDialogOutput o) { return o; });
    }
    const MessageDialog& model() const { return dialog.model(); }
    GtkWindow* window() const { return GTK_WINDOW(dialog.widget()); }

    // Sends a message and waits until the window shows it.
    void send(message_dialog_input::Message message) {
        const std::string expected = message.text;
        dialog.emit(std::move(message));
        // The wait also checks the text, so a second message counts as shown only once the buffer
        // holds it, not merely because the window is already visible.
        EXPECT_TRUE(run_until([&] { return visible() && text() == expected; }));
    }
    std::string text() const {
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(model().text_buffer(), &start, &end);
        // The returned text is a newly allocated copy, freed right after it is copied into the
        // string.
        char* t = gtk_text_buffer_get_text(model().text_buffer(), &start, &end, FALSE);
        std::string result(t);
        g_free(t);
        return result;
    }
    std::string close_label() const { return gtk_button_get_label(model().close_button()); }
    bool visible() const { return gtk_widget_get_visible(GTK_WIDGET(window())); }
    // Delivers a key press to the window's key controller as GTK would.
    bool press_key(guint keyval) {
        const bool handled_key = zyr_test::press_key(window(), keyval);
        // Turning the main loop briefly lets the key's effects, such as hiding the window, appear
        // before the checks.
        run_for(0.05);
        return handled_key;
    }
};

class MessageDialogTest : public ::testing::Test {
protected:
    // GTK, libadwaita and the texts are set up once for the whole suite, before any dialog is
    // built.
    static void SetUpTestSuite() {
        zyr_test::init_gtk();
        adw_init();
        localization::init();
    }
};

TEST_F(MessageDialogTest, TitleButtonAndOutputByTypeAndTitle) {
    struct Case {
        Type type;
        std::optional<std::string> title;
        std::string shown_title;
        std::string close_label;
        std::vector<std::string> on_close;
    };
    // Fatal closes with "Quit" and emits QuitApp, while Error and Warning close with "Close" and
    // emit nothing. A message without a title shows the type's name as the title.
    const std::vector<Case> cases = {
        {Type::Fatal, std::nullopt, "Fatal Error", "Quit", {"QuitApp"}},
        {Type::Fatal, "Cannot start", "Cannot start", "Quit", {"QuitApp"}},
        {Type::Error, std::nullopt, "Error", "Close", {}},
        {Type::Error, "Cannot save", "Cannot save", "Close", {}},
        {Type::Warning, std::nullopt, "Warning", "Close", {}},
        {Type::Warning, "Failed to load preferences", "Failed to load preferences", "Close", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(message_dialog_type_name(c.type)) + " " + c.title.value_or("(no title)"));
        Dialog d;
        EXPECT_FALSE(d.visible());
        // Before any message arrives, the button reads "Close".
        EXPECT_EQ(d.close_label(), "Close");
        d.send(message_dialog_input::Message{c.type, c.title, "something went wrong"});
        EXPECT_TRUE(d.visible());
        EXPECT_EQ(gtk_window_get_title(d.window()), c.shown_title);
        EXPECT_EQ(d.text(), "something went wrong");
        EXPECT_EQ(d.close_label(), c.close_label);
        EXPECT_EQ(gtk_button_get_label(d.model().create_report_button()), std::string("Create report"));
        // The close button carries the "error" style class for every type.
        EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(d.model().close_button()), "error"));

        // Emitting "clicked" runs the same handler as a user's click.
        g_signal_emit_by_name(d.model().close_button(), "clicked");
        run_for(0.1);
        EXPECT_FALSE(d.visible());
        // The model's hidden flag follows the window.
        EXPECT_TRUE(d.model().hidden());
        EXPECT_EQ(d.log->lines(), c.on_close);
    }
}

TEST_F(MessageDialogTest, WindowIsModalWithItsSmallestSize) {
    Dialog d;
    EXPECT_TRUE(gtk_window_get_modal(d.window()));
    EXPECT_TRUE(gtk_window_get_hide_on_close(d.window()));
    EXPECT_TRUE(gtk_window_get_destroy_with_parent(d.window()));
    int width = 0, height = 0;
    gtk_widget_get_size_request(GTK_WIDGET(d.window()), &width, &height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 500);
}

TEST_F(MessageDialogTest, EscapeActsAsTheCloseButtonAndOtherKeysPass) {
    Dialog d;
    d.send(message_dialog_input::Message{Type::Fatal, std::nullopt, "broken"});
    // A key other than Escape is not handled, so the dialog stays open.
    EXPECT_FALSE(d.press_key(GDK_KEY_a));
    EXPECT_TRUE(d.visible());
    EXPECT_TRUE(d.press_key(GDK_KEY_Escape));
    EXPECT_FALSE(d.visible());
    // Escape reports QuitApp for a fatal message, just as the close button does.
    EXPECT_EQ(d.log->lines(), std::vector<std::string>{"QuitApp"});
}

TEST_F(MessageDialogTest, SecondMessageReplacesTextAndTitleInPlace) {
    Dialog d;
    d.send(message_dialog_input::Message{Type::Error, "first", "first text"});
    d.send(message_dialog_input::Message{Type::Warning, std::nullopt, "second text"});
    EXPECT_TRUE(d.visible());
    // The second message replaces the title as well, falling back to "Warning" because it has no
    // title of its own.
    EXPECT_EQ(gtk_window_get_title(d.window()), std::string("Warning"));
    EXPECT_EQ(d.text(), "second text");
    EXPECT_EQ(d.close_label(), "Close");
}

TEST_F(MessageDialogTest, CreateReportKeepsTheDialogOpenEachTime) {
    Dialog d;
    d.send(message_dialog_input::Message{Type::Error, std::nullopt, "text"});
    for (int i = 0; i < 3; ++i) g_signal_emit_by_name(d.model().create_report_button(), "clicked");
    // The outputs arrive through the main loop, hence the wait for all three.
    ASSERT_TRUE(run_until([&] { return d.log->lines().size() == 3; }));
    EXPECT_EQ(d.log->lines(), (std::vector<std::string>{"CreateReport", "CreateReport", "CreateReport"}));
    EXPECT_TRUE(d.visible());
}

// A warning that arrives after a fatal error must not offer "Close": the
// application cannot go on, so closing still quits it.
TEST_F(MessageDialogTest, FatalMessageStaysFatalAfterALaterWarning) {
    Dialog d;
    d.send(message_dialog_input::Message{Type::Fatal, std::nullopt, "player failed"});
    d.send(message_dialog_input::Message{Type::Warning, "Cannot save", "disk full"});
    // The type stays Fatal after the warning, while the warning's own title and text are shown.
    EXPECT_EQ(d.model().type(), Type::Fatal);
    EXPECT_EQ(d.close_label(), "Quit");
    EXPECT_EQ(gtk_window_get_title(d.window()), std::string("Cannot save"));
    EXPECT_EQ(d.text(), "disk full");
    d.send(message_dialog_input::Message{Type::Error, std::nullopt, "again"});
    // An untitled later message shows the fatal title rather than "Error", so the title follows
    // the kept type.
    EXPECT_EQ(gtk_window_get_title(d.window()), std::string("Fatal Error"));
    g_signal_emit_by_name(d.model().close_button(), "clicked");
    ASSERT_TRUE(run_until([&] { return !d.log->lines().empty(); }));
    EXPECT_EQ(d.log->lines(), std::vector<std::string>{"QuitApp"});
}

}  // namespace
}  // namespace zyr_player_components::ui::message_dialog
