// The rendering dialog: the estimate of the time left as a table, and the
// window through the phases of a job, its button and its hiding.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/component/component.h"
#include "src/localization/localization.h"
#include "src/ui/editor/rendering_dialog/model.h"
#include "tests/support/gtk_init.h"
#include "tests/support/main_loop.h"
#include "zyr-tessel-components/src/init.h"

namespace zyr_player::ui::editor::rendering_dialog {
namespace {

using platform::component::Builder;
using platform::component::Controller;
namespace state = rendering_state;
namespace input = rendering_input;

// GstClockTime counts nanoseconds, and one second under a short name lets the cases below read in
// seconds.
constexpr GstClockTime s = GST_SECOND;

class RenderingDialogTest : public ::testing::Test {
protected:
    // Runs once before the suite's first test, because the expected strings are the localized
    // texts, and the dialog needs GTK and the component library set up first.
    static void SetUpTestSuite() {
        localization::localization_loader();
        zyr_test::init_gtk();
        ASSERT_TRUE(zyr_tessel_components::init().ok());
    }
};

// The estimate scales the elapsed time by the share still to do, e.g. 30 s of 120 s after 10 s of
// work is a quarter done, so 40 s in all and 30 s left.
TEST_F(RenderingDialogTest, TimeLeftIsExtrapolatedFromTheProgressSoFar) {
    struct Case {
        const char* name;
        GstClockTime position;
        GstClockTime duration;
        double elapsed;
        // The nullopt case means no new text is returned, so the caller keeps whatever the bar
        // shows.
        std::optional<std::string> text;  // none: the text shown stays
    };
    // Under 2 s elapsed, a zero or unknown position or duration, or a NaN or infinite elapsed time
    // all give "Estimating...", while a position at or past the duration gives nullopt.
    const Case cases[] = {
        {"30 s left at 25 %", 30 * s, 120 * s, 10, "About 30 seconds left"},
        {"one second", 10 * s, 11 * s, 10, "About 1 second left"},
        {"90 s: minute and seconds", 10 * s, 100 * s, 10, "About 1 minute and 30 seconds left"},
        {"61 s: singular minute", 10 * s, 71 * s, 10, "About 1 minute and 1 second left"},
        {"150 s: minutes only", 10 * s, 160 * s, 10, "About 2 minutes left"},
        {"3600 s: hours only", 10 * s, 3610 * s, 10, "About 1 hour left"},
        {"3660 s: hour and minute", 10 * s, 3670 * s, 10, "About 1 hour and 1 minute left"},
        {"7320 s: plurals", 10 * s, 7330 * s, 10, "About 2 hours and 2 minutes left"},
        {"under 2 s of rendering", 30 * s, 120 * s, 1.999, "Estimating..."},
        {"done: nothing left keeps the text", 120 * s, 120 * s, 10, std::nullopt},
        {"past the end keeps the text", 130 * s, 120 * s, 10, std::nullopt},
        // No progress yet: the estimate would be infinite.
        {"position 0", 0, 120 * s, 10, "Estimating..."},
        {"position and duration 0", 0, 0, 10, "Estimating..."},
        {"unknown duration", 30 * s, GST_CLOCK_TIME_NONE, 10, "Estimating..."},
        {"unknown position", GST_CLOCK_TIME_NONE, 120 * s, 10, "Estimating..."},
        {"elapsed not a number", 30 * s, 120 * s, std::nan(""), "Estimating..."},
        {"elapsed infinite", 30 * s, 120 * s, INFINITY, "Estimating..."},
    };
    for (const Case& c : cases) EXPECT_EQ(time_left_text(c.position, c.duration, c.elapsed), c.text) << c.name;
}

// The fraction is position over duration held to 0..1, e.g. 30 s of 120 s gives 0.25, a zero
// duration with a nonzero position gives 1.0, and both zero gives 0.
TEST_F(RenderingDialogTest, TitleAndFractionFollowThePhase) {
    struct Case {
        RenderingState state;
        std::string title;
        double fraction;
    };
    const Case cases[] = {
        {state::Extract{}, "Rendering - Extract streams...", 0.0},
        {state::AnalyzeFiles{}, "Rendering - Analyze files...", 0.0},
        {state::Rendering{30 * s, 120 * s}, "Rendering - completed 25%", 0.25},
        {state::Rendering{0, 0}, "Rendering - completed 0%", 0.0},
        {state::Rendering{5 * s, 0}, "Rendering - completed 100%", 1.0},
        {state::Rendering{130 * s, 120 * s}, "Rendering - completed 100%", 1.0},
        {state::Finished{}, "Rendering - complete", 1.0},
    };
    for (const Case& c : cases) {
        // debug_string labels the failing case, since a RenderingState cannot be printed directly.
        EXPECT_EQ(title_text(c.state), c.title) << debug_string(c.state);
        EXPECT_DOUBLE_EQ(progress_fraction(c.state), c.fraction) << debug_string(c.state);
    }
}

// A dialog whose Cancel outputs are counted.
struct Dialog {
    // The counter is shared with the Count inbox, so the test reads what the forwarded outputs
    // added.
    std::shared_ptr<int> cancels = std::make_shared<int>(0);
    Controller<RenderingDialog> dialog;

    Dialog() {
        // Count is an inbox that adds one per push and never reports itself closed, so each
        // forwarded output is delivered and counted.
        struct Count : platform::component::detail::Inbox<int> {
            explicit Count(std::shared_ptr<int> n) : n(std::move(n)) {}
            bool push(int&&) override {
                ++*n;
                return true;
            }
            bool closed() const override { return false; }
            std::shared_ptr<int> n;
        };
        // The dialog starts from an empty init, and each Cancel output is mapped to 1 and pushed
        // into Count, so cancels equals the number of Cancel outputs.
        dialog =
            Builder<RenderingDialog>()
                .launch(std::monostate{})
                .forward(platform::component::Sender<int>(std::make_shared<Count>(cancels)), [](Cancel) { return 1; });
    }
    const RenderingDialog& model() const { return dialog.model(); }
    // After each message the main loop runs for 0.1 s so the dialog's update and the GTK signals
    // it causes finish before the test checks the widgets.
    void send(RenderingDialogInput message) {
        dialog.emit(std::move(message));
        zyr_test::run_for(0.1);
    }
    bool visible() const { return gtk_widget_get_visible(GTK_WIDGET(model().window())); }
    std::string title() const { return gtk_window_get_title(model().window()); }
    std::string bar_text() const { return gtk_progress_bar_get_text(model().progress_bar()); }
    std::string button() const { return gtk_button_get_label(model().button()); }
};

TEST_F(RenderingDialogTest, WalksThroughTheJobsPhases) {
    Dialog d;
    EXPECT_FALSE(d.visible());
    d.send(input::State{state::Extract{}});
    EXPECT_TRUE(d.visible());
    EXPECT_EQ(d.title(), "Rendering - Extract streams...");
    EXPECT_EQ(d.bar_text(), "Extracting...");
    EXPECT_EQ(d.button(), "_Cancel");
    // Progress within a phase changes only the bar text, here showing 1 of 3 files.
    d.send(input::ProcessedFiles{1, 3});
    EXPECT_EQ(d.bar_text(), "Extracting (1 of 3 files)...");

    // Visible already: the title keeps naming the extraction.
    d.send(input::State{state::AnalyzeFiles{}});
    EXPECT_EQ(d.bar_text(), "Analyzing...");
    EXPECT_EQ(d.title(), "Rendering - Extract streams...");
    d.send(input::ProcessedFiles{2, 3});
    EXPECT_EQ(d.bar_text(), "Analyzing (2 of 3 files)...");

    // The first report only starts the clock; the next within 2 s estimates nothing yet.
    d.send(input::State{state::Rendering{0, 120 * s}});
    EXPECT_EQ(d.bar_text(), "Analyzing (2 of 3 files)...");
    EXPECT_EQ(d.title(), "Rendering - completed 0%");
    // This report comes within 2 s of the first, so the bar text shows "Estimating...", and 30 s
    // of 120 s sets the bar to 0.25.
    d.send(input::State{state::Rendering{30 * s, 120 * s}});
    EXPECT_EQ(d.bar_text(), "Estimating...");
    EXPECT_EQ(d.title(), "Rendering - completed 25%");
    EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(d.model().progress_bar()), 0.25);

    // Finished keeps the window shown and turns the button into "_Ok".
    d.send(input::State{state::Finished{}});
    EXPECT_TRUE(d.visible());
    EXPECT_EQ(d.title(), "Rendering - complete");
    EXPECT_EQ(d.bar_text(), "Completed");
    EXPECT_EQ(d.button(), "_Ok");
    // Pressing the button of a finished job hides the window without sending Cancel.
    d.send(input::PrivateMessage{ButtonPressed{}});
    EXPECT_FALSE(d.visible());
    EXPECT_EQ(*d.cancels, 0) << "the button of a finished job only closes";
}

TEST_F(RenderingDialogTest, TheButtonCancelsARunningJobOnce) {
    Dialog d;
    d.send(input::State{state::Extract{}});
    // The click goes through the button's own clicked signal, as a user's press would.
    g_signal_emit_by_name(d.model().button(), "clicked");
    zyr_test::run_for(0.1);
    EXPECT_EQ(*d.cancels, 1);
    EXPECT_FALSE(d.visible());
    // A cancelled job is put into the Finished state at once, with no need for the job to report
    // it.
    EXPECT_TRUE(std::holds_alternative<state::Finished>(d.model().state()));

    // The job's own Finished after the cancel leaves the window hidden.
    d.send(input::State{state::Finished{}});
    EXPECT_FALSE(d.visible());
    EXPECT_EQ(*d.cancels, 1);
}

// A window manager's close (Alt+F4) must not hide a job that runs: its end
// would go unseen and the main window would take a second start.
TEST_F(RenderingDialogTest, ACloseRequestIsRefusedWhileAJobRuns) {
    Dialog d;
    // Each running phase is tried in turn on the same dialog, and a close request must leave the
    // window shown every time.
    for (RenderingState running : {RenderingState{state::Extract{}}, RenderingState{state::AnalyzeFiles{}},
                                   RenderingState{state::Rendering{30 * s, 120 * s}}}) {
        d.send(input::State{running});
        gtk_window_close(d.model().window());
        zyr_test::run_for(0.1);
        EXPECT_TRUE(d.visible()) << debug_string(running);
    }
    EXPECT_EQ(*d.cancels, 0);

    // Once the job is Finished, the same close request hides the window.
    d.send(input::State{state::Finished{}});
    gtk_window_close(d.model().window());
    zyr_test::run_for(0.1);
    EXPECT_FALSE(d.visible());
}

TEST_F(RenderingDialogTest, HideEndsThePhaseAndAHiddenDialogShowsForTheAnalysis) {
    Dialog d;
    d.send(input::State{state::Extract{}});
    // Hide ends the phase as Finished and does not send Cancel.
    d.send(input::Hide{});
    EXPECT_FALSE(d.visible());
    EXPECT_TRUE(std::holds_alternative<state::Finished>(d.model().state()));
    EXPECT_EQ(*d.cancels, 0);

    // A hidden dialog is shown again when an analysis starts, with the title of that phase.
    d.send(input::State{state::AnalyzeFiles{}});
    EXPECT_TRUE(d.visible());
    EXPECT_EQ(d.title(), "Rendering - Analyze files...");
}

// What a title watcher sees: the title whenever the window is shown, and each
// new title while it is shown.
struct ShownTitles {
    explicit ShownTitles(GtkWindow* window) {
        // The lambda copies the shared pointer, so both signal handlers fill the same vector; a
        // title is only recorded while the window is visible, and a null title is recorded as "".
        auto note = [seen = seen](GtkWindow* w) {
            if (gtk_widget_get_visible(GTK_WIDGET(w)))
                seen->push_back(gtk_window_get_title(w) ? gtk_window_get_title(w) : "");
        };
        // Both signals are watched: showing the window records its current title, and a new title
        // is recorded only if the window is shown.
        visible = platform::gobj::connect(window, "notify::visible", [note](GtkWindow* w, GParamSpec*) { note(w); });
        title = platform::gobj::connect(window, "notify::title", [note](GtkWindow* w, GParamSpec*) { note(w); });
    }
    std::shared_ptr<std::vector<std::string>> seen = std::make_shared<std::vector<std::string>>();
    platform::gobj::SignalConnection visible;
    platform::gobj::SignalConnection title;
};

TEST_F(RenderingDialogTest, OnlyACompletedJobIsShownAsComplete) {
    Dialog d;
    ShownTitles shown(d.model().window());
    // A job that completes.
    d.send(input::State{state::Extract{}});
    d.send(input::State{state::Rendering{30 * s, 120 * s}});
    d.send(input::State{state::Finished{}});
    // Pressing the button after Finished hides the window, so the next Extract counts as a new
    // showing.
    d.send(input::PrivateMessage{ButtonPressed{}});
    // One cancelled by its button, one whose failure hides the dialog, and the
    // analysis that shows a hidden dialog again.
    d.send(input::State{state::Extract{}});
    // This cancel sets Finished while the window is hidden, so the "complete" title it may set is
    // not recorded.
    d.send(input::PrivateMessage{ButtonPressed{}});
    d.send(input::State{state::Extract{}});
    // The hidden dialog's Finished state records nothing, and the following AnalyzeFiles shows it
    // again with the analysis title.
    d.send(input::Hide{});
    d.send(input::State{state::AnalyzeFiles{}});
    // "Rendering - complete" appears once, for the job that finished, and each of the three
    // Extract starts adds one "Extract streams" entry.
    EXPECT_EQ(*shown.seen,
              (std::vector<std::string>{"Rendering - Extract streams...", "Rendering - completed 25%",
                                        "Rendering - complete", "Rendering - Extract streams...",
                                        "Rendering - Extract streams...", "Rendering - Analyze files..."}));
}

}  // namespace
}  // namespace zyr_player::ui::editor::rendering_dialog
