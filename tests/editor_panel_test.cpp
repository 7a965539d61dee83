// The editor panel as a component: what a fresh panel shows and reports, the
// cut rectangle coming in without echo, the fields going out, and the end of a
// job arriving when no job runs.
#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <string>
#include <vector>

#include "platform/component/component.h"
#include "platform/component/overloaded.h"
#include "src/localization/localization.h"
#include "src/ui/editor/model.h"
#include "tests/support/gtk_init.h"
#include "tests/support/main_loop.h"
#include "zyr-tessel-components/src/init.h"

namespace zyr_player::ui::editor {
namespace {

using platform::component::Builder;
using platform::component::Controller;

// Each output variant becomes one line of text, so a test can compare everything the panel sent as
// a vector of strings. Field values are cut to int, so a width of 640.7 reads "Width 640".
std::string describe(const EditorComponentOutput& output) {
    return std::visit(
        platform::component::Overloaded{
            [](const editor_output::XChanged& o) { return "X " + std::to_string(int(o.value)); },
            [](const editor_output::YChanged& o) { return "Y " + std::to_string(int(o.value)); },
            [](const editor_output::WidthChanged& o) { return "Width " + std::to_string(int(o.value)); },
            [](const editor_output::HeightChanged& o) { return "Height " + std::to_string(int(o.value)); },
            [](const editor_output::RequestStartPoint&) { return std::string("RequestStartPoint"); },
            [](const editor_output::RequestEndPoint&) { return std::string("RequestEndPoint"); },
            [](const editor_output::RequestCutAreaAdjustment&) { return std::string("RequestCutAreaAdjustment"); },
            [](const editor_output::RequestStart&) { return std::string("RequestStart"); },
            [](const editor_output::Done&) { return std::string("Done"); },
            [](const editor_output::Error& e) { return "Error " + e.error.message(); },
        },
        output);
}

// Records every line forwarded from the panel. push always accepts and closed always reports
// false, so no line is dropped. take hands back the lines gathered so far and empties the store,
// so each check sees only what arrived since the previous take.
struct Outputs : platform::component::detail::Inbox<std::string> {
    bool push(std::string&& line) override {
        lines.push_back(std::move(line));
        return true;
    }
    bool closed() const override { return false; }
    std::vector<std::string> take() { return std::exchange(lines, {}); }
    std::vector<std::string> lines;
};

class EditorPanel : public ::testing::Test {
protected:
    // Runs once for the suite, before any panel is built. Localization, GTK and the component
    // library must be ready first, and a failed component init stops the suite.
    static void SetUpTestSuite() {
        localization::localization_loader();
        zyr_test::init_gtk();
        ASSERT_TRUE(zyr_tessel_components::init().ok());
    }
    // Each test gets a fresh panel launched with no init data, its outputs turned into text by
    // describe and pushed into outputs_. The settle afterwards lets the launch reports arrive
    // before the test body runs.
    void SetUp() override {
        panel_ = Builder<EditorComponentModel>()
                     .launch(std::monostate{})
                     .forward(platform::component::Sender<std::string>(outputs_), describe);
        settle();
    }
    // Runs the loop after each input, so the panel's handlers and any outputs they cause have
    // happened before the test checks them.
    void send(EditorComponentInput input) {
        panel_.emit(std::move(input));
        settle();
    }
    void send_private(EditorComponentPrivate message) { send(editor_input::PrivateMessage{std::move(message)}); }
    // Runs this thread's main loop briefly. Every GTK change and sent message needs it before its
    // effects or outputs can be seen.
    static void settle() { zyr_test::run_for(0.1); }
    const EditorComponentModel& model() const { return panel_.model(); }
    static std::string text(GtkLabel* label) { return gtk_label_get_text(label); }
    bool dialog_visible() const { return gtk_widget_get_visible(GTK_WIDGET(model().rendering_dialog().window())); }

    // Shared with the Sender built in SetUp. Declared before panel_, so it is constructed first
    // and outlives the panel's destruction.
    std::shared_ptr<Outputs> outputs_ = std::make_shared<Outputs>();
    Controller<EditorComponentModel> panel_;
};

TEST_F(EditorPanel, AFreshPanelShowsNoPointsAndReportsItsFields) {
    // At launch the panel reports its four fields once, with origin 0,0 and size 1024 by 1024.
    EXPECT_EQ(outputs_->take(), (std::vector<std::string>{"X 0", "Y 0", "Width 1024", "Height 1024"}));
    for (GtkLabel* label : {model().start_file_label(), model().end_file_label()}) EXPECT_EQ(text(label), "0");
    for (GtkLabel* label : {model().start_time_label(), model().end_time_label()})
        EXPECT_EQ(text(label), "0:00:00.000000000");
    EXPECT_EQ(gtk_spin_button_get_value(model().width_field()), 1024);
    // Width is capped at 8192, while X only has the double maximum as its upper bound.
    EXPECT_EQ(gtk_adjustment_get_upper(gtk_spin_button_get_adjustment(model().width_field())), 8192);
    EXPECT_EQ(gtk_adjustment_get_upper(gtk_spin_button_get_adjustment(model().x_field())), DBL_MAX);
    // With no start or end point set, the start button is insensitive.
    EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(model().start_button())));
}

TEST_F(EditorPanel, ACutRectangleComingInIsShownWithoutEcho) {
    // Drops the launch reports, so only outputs caused by this input remain.
    outputs_->take();
    // The rectangle comes as two corners. The fields show its origin and its size: 740 - 100 = 640
    // wide and 530 - 50 = 480 high.
    send(editor_input::UpdateCutRect{Rectangle({100, 50}, {740, 530})});
    EXPECT_EQ(gtk_spin_button_get_value(model().x_field()), 100);
    EXPECT_EQ(gtk_spin_button_get_value(model().y_field()), 50);
    EXPECT_EQ(gtk_spin_button_get_value(model().width_field()), 640);
    EXPECT_EQ(gtk_spin_button_get_value(model().height_field()), 480);
    // Filling the fields from an incoming rectangle must not send the values back out.
    EXPECT_TRUE(outputs_->take().empty());

    // A value the user sets goes out; the field's lower bound keeps it from going negative.
    gtk_spin_button_set_value(model().width_field(), 500);
    settle();
    // The adjustment clamps -20 to its lower bound, so the output is "Height 0".
    gtk_spin_button_set_value(model().height_field(), -20);
    settle();
    EXPECT_EQ(outputs_->take(), (std::vector<std::string>{"Width 500", "Height 0"}));
}

TEST_F(EditorPanel, ButtonsAskTheWindow) {
    outputs_->take();
    // Each click becomes exactly one request, in the order the buttons were clicked.
    for (GtkButton* button : {model().set_start_button(), model().set_end_button(), model().adjust_button()}) {
        g_signal_emit_by_name(button, "clicked");
        settle();
    }
    EXPECT_EQ(outputs_->take(),
              (std::vector<std::string>{"RequestStartPoint", "RequestEndPoint", "RequestCutAreaAdjustment"}));
}

TEST_F(EditorPanel, TheEndOfAJobThatNoLongerRuns) {
    outputs_->take();
    // A cancelled save dialog: the rendering dialog stays hidden, nothing goes out.
    send_private(editor_private::DestinationDialogCancel{});
    // No job ever started here, so the rendering dialog was never shown.
    EXPECT_FALSE(dialog_visible());
    EXPECT_TRUE(outputs_->take().empty());

    // A stopped job's late error is no news for the user.
    send_private(editor_private::Error{platform::Error("Internal data stream error.")});
    EXPECT_TRUE(outputs_->take().empty());
    // The error neither leaves the panel busy nor goes out as an Error output.
    EXPECT_FALSE(model().busy());

    // The render's Done after a cancel still reaches the window, the dialog staying hidden.
    send_private(editor_private::Cancel{});
    // A Cancel with no running job, then Done. Done still goes out once, and no progress pulsing
    // is left running.
    send_private(editor_private::Done{});
    EXPECT_EQ(outputs_->take(), (std::vector<std::string>{"Done"}));
    EXPECT_FALSE(dialog_visible());
    EXPECT_FALSE(model().pulsing());
}

}  // namespace
}  // namespace zyr_player::ui::editor
