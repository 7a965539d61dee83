// The video-offsets window: milliseconds shown for nanoseconds, the ±1500 ms
// bounds, and a user change that is reported but shown only once confirmed.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/gtk_init.h"
#include "tests/support/main_loop.h"
#include "zyr-player-components/src/localization.h"
#include "zyr-player-components/src/ui/video_offsets_dialog/model.h"
#include "zyr-player-components/tests/output_lines.h"

namespace zyr_player_components::ui::video_offsets_dialog {
namespace {

using platform::component::Builder;
using platform::component::Controller;
using platform::component::Sender;

using zyr_test::run_for;
using zyr_test::run_until;

// Turns each output into one log line, so tests can compare outputs as strings. Any output that is
// not an audio change is read as the subtitle change.
std::string describe_output(const VideoOffsetsComponentOutput& output) {
    if (const auto* a = std::get_if<video_offsets_output::AudioVideoOffsetChanged>(&output))
        return "AudioVideoOffsetChanged(" + std::to_string(a->offset) + ")";
    return "SubtitleVideoOffsetChanged(" +
           std::to_string(std::get<video_offsets_output::SubtitleVideoOffsetChanged>(output).offset) + ")";
}
using OutputLog = zyr_player_components::testing::OutputLines<VideoOffsetsComponentOutput>;

// Launches the component with `init` and forwards each output unchanged into `log`, which the
// tests read back as lines.
struct Dialog {
    std::shared_ptr<OutputLog> log = std::make_shared<OutputLog>(describe_output);
    Controller<VideoOffsetsComponentModel> dialog;

    explicit Dialog(VideoOffsetsInit init) {
        dialog = Builder<VideoOffsetsComponentModel>().launch(init).forward(
            Sender<VideoOffsetsComponentOutput>(log), [](VideoOffsetsComponentOutput o) { return o; });
        // Runs the main loop briefly so the work started by the launch is done before a test
        // inspects the widgets.
        run_for(0.05);
    }
    const VideoOffsetsComponentModel& model() const { return dialog.model(); }
    // Sends an offset from the owner and waits until the model holds it.
    void send(video_offsets_input::SetAudioVideoOffset input) {
        dialog.emit(input);
        // The input is handled through the main loop, not at once. A false result means the model
        // never took the value while run_until waited.
        EXPECT_TRUE(run_until([&] { return model().audio_video_offset() == input.offset; }));
    }
    void send(video_offsets_input::SetSubtitleVideoOffset input) {
        dialog.emit(input);
        EXPECT_TRUE(run_until([&] { return model().subtitle_video_offset() == input.offset; }));
    }
};

// Reads the displayed text, which shows what the user sees after rounding to the spin button's
// digits.
std::string shown(GtkSpinButton* spin) { return gtk_editable_get_text(GTK_EDITABLE(spin)); }

class VideoOffsetsDialogTest : public ::testing::Test {
protected:
    // Runs once for the suite. GTK is started before libadwaita, and the texts are loaded so the
    // window's title and row labels can be checked.
    static void SetUpTestSuite() {
        zyr_test::init_gtk();
        adw_init();
        localization::init();
    }
};

TEST(VideoOffsetsConversion, NanosecondsToMilliseconds) {
    struct Case {
        std::int64_t ns;
        double ms;
    };
    // The conversion divides by 1,000,000 and does not round, so 10 ns gives 0.00001 ms and
    // 250,000,000 ns gives 250 ms.
    const std::vector<Case> cases = {
        {0, 0.0}, {10, 0.00001}, {1'000'000, 1.0}, {250'000'000, 250}, {-1'500'000'000, -1500}, {1'500'000'000, 1500},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(nanoseconds_to_milliseconds(c.ns), c.ms) << c.ns;
}

TEST(VideoOffsetsConversion, MillisecondsToNanosecondsTruncatesAndSaturates) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    struct Case {
        double ms;
        std::int64_t ns;
    };
    // Fractions are truncated towards zero. NaN gives 0, and anything beyond the int64 range is
    // clamped to its maximum or minimum instead of overflowing. For example, 1500 ms gives
    // 1,500,000,000 ns.
    const std::vector<Case> cases = {
        {0.0, 0},
        {1.0, 1'000'000},
        {-1500.0, -1'500'000'000},
        {1500.0, 1'500'000'000},
        {0.0000019, 1},  // 1.9 ns truncates towards zero
        {-0.0000019, -1},
        {std::nan(""), 0},
        {1e300, max},
        {std::numeric_limits<double>::infinity(), max},
        {-1e300, min},
    };
    for (const Case& c : cases) EXPECT_EQ(milliseconds_to_nanoseconds(c.ms), c.ns) << c.ms;
}

TEST_F(VideoOffsetsDialogTest, WindowRowsAndBounds) {
    Dialog d({10, 0});
    GtkWindow* window = GTK_WINDOW(d.dialog.widget());
    EXPECT_STREQ(gtk_window_get_title(window), "Video offsets");
    // With hide-on-close, closing the window only hides it, so the same window can be shown again.
    EXPECT_TRUE(gtk_window_get_hide_on_close(window));
    for (GtkSpinButton* spin : {d.model().audio_spin_button(), d.model().subtitle_spin_button()}) {
        GtkAdjustment* adjustment = gtk_spin_button_get_adjustment(spin);
        EXPECT_EQ(gtk_adjustment_get_lower(adjustment), -1500.0);
        EXPECT_EQ(gtk_adjustment_get_upper(adjustment), 1500.0);
        EXPECT_EQ(gtk_adjustment_get_step_increment(adjustment), 1.0);
        EXPECT_EQ(gtk_adjustment_get_page_increment(adjustment), 100.0);
        // The highest value an adjustment can reach is its upper bound minus its page size, so the
        // page size must be 0 for 1500 to be reachable.
        EXPECT_EQ(gtk_adjustment_get_page_size(adjustment), 0.0);
        // With zero digits only whole milliseconds are shown, which is why 10 ns appears as "0".
        EXPECT_EQ(gtk_spin_button_get_digits(spin), 0u);
    }
    // 10 ns, as at launch, shows as 0 ms.
    EXPECT_EQ(shown(d.model().audio_spin_button()), "0");
    EXPECT_EQ(shown(d.model().subtitle_spin_button()), "0");

    // The title and subtitle belong to the AdwActionRow that contains the spin button, found by
    // walking up the widget tree from it.
    GtkWidget* row = gtk_widget_get_ancestor(GTK_WIDGET(d.model().audio_spin_button()), ADW_TYPE_ACTION_ROW);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(adw_preferences_row_get_title(ADW_PREFERENCES_ROW(row)), "Audio offset");
    EXPECT_STREQ(adw_action_row_get_subtitle(ADW_ACTION_ROW(row)),
                 "Set the offset between the audio and the video track in milliseconds");
    row = gtk_widget_get_ancestor(GTK_WIDGET(d.model().subtitle_spin_button()), ADW_TYPE_ACTION_ROW);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(adw_preferences_row_get_title(ADW_PREFERENCES_ROW(row)), "Subtitle offset");
}

// Values pushed by the owner are displayed but not reported back as outputs, so owner and dialog
// do not echo each other.
TEST_F(VideoOffsetsDialogTest, OwnerValuesShowWithoutOutput) {
    Dialog d({0, 0});
    d.send(video_offsets_input::SetAudioVideoOffset{250'000'000});
    d.send(video_offsets_input::SetSubtitleVideoOffset{-1'500'000'000});
    EXPECT_EQ(shown(d.model().audio_spin_button()), "250");
    EXPECT_EQ(shown(d.model().subtitle_spin_button()), "-1500");
    EXPECT_EQ(d.model().audio_video_offset(), 250'000'000);
    EXPECT_EQ(d.model().subtitle_video_offset(), -1'500'000'000);
    // Waits a little longer so that any late output would still reach the log before it is
    // checked.
    run_for(0.1);
    EXPECT_TRUE(d.log->lines().empty());
}

TEST_F(VideoOffsetsDialogTest, UserChangeIsReportedAndShownOnlyOnceConfirmed) {
    Dialog d({0, 0});
    // One step forward from 0 ms gives 1 ms, which is reported as 1,000,000 ns.
    gtk_spin_button_spin(d.model().audio_spin_button(), GTK_SPIN_STEP_FORWARD, 1.0);
    ASSERT_TRUE(run_until([&] { return !d.log->lines().empty(); }));
    run_for(0.05);
    EXPECT_EQ(d.log->lines(), std::vector<std::string>{"AudioVideoOffsetChanged(1000000)"});
    // The display and the model stay at 0 until the owner confirms the value by sending it back
    // with SetAudioVideoOffset.
    EXPECT_EQ(shown(d.model().audio_spin_button()), "0");
    EXPECT_EQ(d.model().audio_video_offset(), 0);
    d.send(video_offsets_input::SetAudioVideoOffset{1'000'000});
    EXPECT_EQ(shown(d.model().audio_spin_button()), "1");

    // One page backward from 0 ms gives -100 ms, which is reported as -100,000,000 ns.
    gtk_spin_button_spin(d.model().subtitle_spin_button(), GTK_SPIN_PAGE_BACKWARD, 100.0);
    ASSERT_TRUE(run_until([&] { return d.log->lines().size() == 2; }));
    EXPECT_EQ(d.log->lines()[1], "SubtitleVideoOffsetChanged(-100000000)");
    // The spin buttons stop at the bounds.
    gtk_spin_button_set_value(d.model().audio_spin_button(), 5000.0);
    ASSERT_TRUE(run_until([&] { return d.log->lines().size() == 3; }));
    EXPECT_EQ(d.log->lines()[2], "AudioVideoOffsetChanged(1500000000)");
}

}  // namespace
}  // namespace zyr_player_components::ui::video_offsets_dialog
