// The preferences window on its own: the stored values shown, every change
// reported as an output, and nothing reported while it is built.
#include "src/ui/preferences/model.h"

#include <adwaita.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "src/localization/localization.h"
#include "tests/support/gtk_init.h"
#include "tests/support/main_loop.h"
#include "zyr-player-components/tests/output_lines.h"
#include "zyr-tessel-components/src/init.h"

namespace zyr_player::ui::preferences {
namespace {

using platform::component::Builder;
using platform::component::Controller;
using platform::component::Sender;
using zyr_test::run_for;
using zyr_test::run_until;
using Lines = zyr_player_components::testing::OutputLines<PreferencesComponentOutput>;

// Turns each output into one line of text, so a test compares the whole sequence of outputs as
// plain strings; for example, turning auto play off gives "SetAutoPlay(false)".
std::string describe(const PreferencesComponentOutput& output) {
    return std::visit(
        [](const auto& m) -> std::string {
            using M = std::decay_t<decltype(m)>;
            // The final else covers whatever alternative is left and reads its name and rank, so a
            // further alternative without those members would stop this from compiling until it
            // gets its own branch.
            if constexpr (std::is_same_v<M, preferences_msg::SetColorScheme>)
                return std::string("SetColorScheme(") + application::preferences::version1::debug_name(m.scheme) + ")";
            else if constexpr (std::is_same_v<M, preferences_msg::SetAutoPlay>)
                return std::string("SetAutoPlay(") + (m.auto_play ? "true" : "false") + ")";
            else
                return "SetDecoderRank(" + m.name + ", " + std::to_string(m.rank) + ")";
        },
        output);
}

class PreferencesDialogTest : public ::testing::Test {
protected:
    // Runs once for the suite: the translations are loaded first, then GTK is initialized, then
    // the tessel components library, whose init result must be ok.
    static void SetUpTestSuite() {
        localization::localization_loader();
        zyr_test::init_gtk();
        ASSERT_TRUE(zyr_tessel_components::init().ok());
    }
};

// Launches the dialog with the given stored values, forwards every output unchanged into the line
// recorder and presents the window, as the app does when the dialog is opened.
struct Dialog {
    // Held by shared_ptr because the Sender built in the constructor takes the same recorder the
    // test later reads.
    std::shared_ptr<Lines> outputs = std::make_shared<Lines>(describe);
    Controller<PreferencesComponentModel> dialog;

    explicit Dialog(PreferencesComponentInit init) {
        dialog =
            Builder<PreferencesComponentModel>()
                .launch(std::move(init))
                .forward(Sender<PreferencesComponentOutput>(outputs), [](PreferencesComponentOutput o) { return o; });
        // Presenting maps the widgets before any test reads their state or changes it.
        gtk_window_present(dialog.model().window());
    }
    const PreferencesComponentModel& model() const { return dialog.model(); }
};

// Covers every colour scheme with both auto play values, 3 × 2 = 6 dialogs, each of which must
// have sent nothing after 0.05 s of main loop.
TEST_F(PreferencesDialogTest, StoredValuesShownAndNothingSentWhileBuilding) {
    const std::vector<DecoderEntry> decoders = {{"vp8dec", "On2 VP8 Decoder", 256, false}};
    for (ColorScheme scheme : {ColorScheme::Default, ColorScheme::Light, ColorScheme::Dark}) {
        for (bool auto_play : {false, true}) {
            SCOPED_TRACE(std::string(application::preferences::version1::debug_name(scheme)) +
                         (auto_play ? " auto play" : " no auto play"));
            Dialog d({decoders, auto_play, scheme});
            // The short run lets queued signal handlers run, so an output caused by setting the
            // initial values during building would be recorded before the check.
            run_for(0.05);
            EXPECT_EQ(d.outputs->lines(), std::vector<std::string>{});
            EXPECT_EQ(static_cast<bool>(gtk_switch_get_active(d.model().auto_play_switch())), auto_play);
            EXPECT_EQ(adw_combo_row_get_selected(d.model().color_scheme_row()), color_scheme_index(scheme));
            // The single decoder is stored with enabled false, so its switch must start off.
            EXPECT_FALSE(gtk_switch_get_active(d.model().decoders().switches()[0].get()));
            EXPECT_STREQ(gtk_window_get_title(d.model().window()), "Preferences");
            // Hide on close keeps the window and its widgets for reopening, which
            // ClosingAndReopeningKeepsTheWidgets relies on.
            EXPECT_TRUE(gtk_window_get_hide_on_close(d.model().window()));
        }
    }
}

// Starts from Dark with auto play on, so each of the four setter calls is a real change and sends
// one output.
TEST_F(PreferencesDialogTest, EveryChangeLeavesAsAnOutput) {
    Dialog d({{{"vp8dec", "On2 VP8 Decoder", 256, true}}, true, ColorScheme::Dark});
    gtk_switch_set_active(d.model().auto_play_switch(), FALSE);
    gtk_switch_set_active(d.model().auto_play_switch(), TRUE);
    adw_combo_row_set_selected(d.model().color_scheme_row(), 0);
    adw_combo_row_set_selected(d.model().color_scheme_row(), 1);
    // The outputs come through the main loop, not during the setter calls, so the test turns the
    // loop until all four have arrived before it touches the decoder switch; this keeps the
    // decoder output last.
    ASSERT_TRUE(run_until([&] { return d.outputs->lines().size() == 4; }));
    // The decoder list is a child with a mailbox of its own: its request comes on the dialog's output.
    gtk_switch_set_active(d.model().decoders().switches()[0].get(), FALSE);
    ASSERT_TRUE(run_until([&] { return d.outputs->lines().size() == 5; }));
    EXPECT_EQ(d.outputs->lines(),
              (std::vector<std::string>{"SetAutoPlay(false)", "SetAutoPlay(true)", "SetColorScheme(Default)",
                                        "SetColorScheme(Light)", "SetDecoderRank(vp8dec, 0)"}));
}

// The window is closed with two values changed; after it is presented again, the switch and the
// row must show those values, not the init values.
TEST_F(PreferencesDialogTest, ClosingAndReopeningKeepsTheWidgets) {
    Dialog d({{{"vp8dec", "On2 VP8 Decoder", 256, true}}, true, ColorScheme::Default});
    gtk_switch_set_active(d.model().auto_play_switch(), FALSE);
    adw_combo_row_set_selected(d.model().color_scheme_row(), 2);
    gtk_window_close(d.model().window());
    ASSERT_TRUE(run_until([&] { return !gtk_widget_get_visible(GTK_WIDGET(d.model().window())); }));
    gtk_window_present(d.model().window());
    run_for(0.05);
    EXPECT_FALSE(gtk_switch_get_active(d.model().auto_play_switch()));
    EXPECT_EQ(adw_combo_row_get_selected(d.model().color_scheme_row()), 2u);
}

// color_scheme_index and color_scheme_at invert each other for the three schemes, and
// GTK_INVALID_LIST_POSITION, which a combo row reports when nothing is selected, maps to Default.
TEST(ColorSchemeIndex, RoundTripsAndUnknownIndexIsTheSystemScheme) {
    for (ColorScheme scheme : {ColorScheme::Default, ColorScheme::Light, ColorScheme::Dark})
        EXPECT_EQ(color_scheme_at(color_scheme_index(scheme)), scheme);
    EXPECT_EQ(color_scheme_at(GTK_INVALID_LIST_POSITION), ColorScheme::Default);
}

}  // namespace
}  // namespace zyr_player::ui::preferences
