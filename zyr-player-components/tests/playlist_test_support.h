// Shared by the playlist's window tests: GTK, libadwaita and GStreamer set up
// once, the playlist launched in a window with its outputs recorded, and
// waiting on the main context.
#pragma once

#include <adwaita.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/component/component.h"
#include "tests/support/gtk_init.h"
#include "tests/support/main_loop.h"
#include "tests/support/media.h"
#include "zyr-player-components/src/localization.h"
#include "zyr-player-components/src/ui/playlist/widget.h"
#include "zyr-player-components/tests/output_lines.h"

namespace zyr_player_components::testing {

using namespace zyr_player_components::ui::playlist;

inline void init_playlist_tests() {
    static const bool done = [] {
        zyr_test::init_gtk();
        adw_init();
        gst_init(nullptr, nullptr);
        localization::init();
        return true;
    }();
    (void)done;
}

using zyr_test::run_for;
using zyr_test::run_until;

// Handles everything ready on the main context, until nothing is.
inline void drain() {
    while (g_main_context_iteration(nullptr, FALSE)) {}
}

// Runs the main context until `widget`'s window has laid out and drawn a frame
// after everything queued so far, then drains it: what answers that frame (the
// rows' builder, the mailboxes) is done too.
inline bool next_frame_and_drain(GtkWidget* widget) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
    if (!clock) return false;
    const gint64 before = gdk_frame_clock_get_frame_counter(clock);
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_LAYOUT);
    if (!run_until([&] { return gdk_frame_clock_get_frame_counter(clock) > before; }, 10.0)) return false;
    drain();
    return true;
}

// The playlist's outputs, in the form the tests compare.
inline std::string describe_output(const PlaylistComponentOutput& output) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, playlist_output::Changed>)
                return "Changed(" + std::string(playlist_change_name(v.change)) + ")";
            else if constexpr (std::is_same_v<T, playlist_output::SwitchUri>)
                return "SwitchUri(" + v.uri + ")";
            else if constexpr (std::is_same_v<T, playlist_output::EndOfPlaylist>)
                return "EndOfPlaylist";
            else if constexpr (std::is_same_v<T, playlist_output::StateChanged>)
                return "StateChanged(" + std::string(playlist_state_name(v.state)) + ")";
            else
                return "FileChooserRequest";
        },
        output);
}
using OutputLog = OutputLines<PlaylistComponentOutput>;

// The playlist in a window of its own.
class PlaylistWindow {
public:
    explicit PlaylistWindow(std::vector<std::string> init) : outputs_(std::make_shared<OutputLog>(describe_output)) {
        init_playlist_tests();
        window_ = GTK_WINDOW(gtk_window_new());
        gtk_window_set_default_size(window_, 700, 600);
        playlist_ = platform::component::Builder<PlaylistComponentModel>()
                        .launch(std::move(init))
                        .forward(platform::component::Sender<PlaylistComponentOutput>(outputs_),
                                 [](PlaylistComponentOutput o) { return o; });
        gtk_window_set_child(window_, GTK_WIDGET(playlist_.widget()));
        gtk_window_present(window_);
    }
    ~PlaylistWindow() {
        playlist_.reset();
        gtk_window_destroy(window_);
    }

    const PlaylistComponentModel& model() const { return playlist_.model(); }
    const PlaylistComponentModel::Entries& entries() const { return playlist_.model().entries(); }
    const PlaylistEntryModel& entry(std::size_t p) const { return entries().get(p); }
    void send(PlaylistComponentInput input) const { playlist_.emit(std::move(input)); }
    const OutputLog& outputs() const { return *outputs_; }
    GtkWindow* window() const { return window_; }
    // Drops the playlist now (its shutdown runs), as closing the window does.
    void close() { playlist_.reset(); }

    // Every entry has an answer to its newest request, and its row is built.
    bool settled() const {
        for (std::size_t p = 0; p < entries().size(); ++p) {
            const auto& d = entry(p).data();
            if (!entry(p).built() || d.fetching || (!d.media && !d.error)) return false;
        }
        return true;
    }

private:
    std::shared_ptr<OutputLog> outputs_;
    GtkWindow* window_;
    platform::component::Controller<PlaylistComponentModel> playlist_;
};

// How many rows have their widgets.
inline std::size_t rows_built(const PlaylistWindow& w) {
    std::size_t built = 0;
    for (std::size_t p = 0; p < w.entries().size(); ++p) built += w.entry(p).built() ? 1 : 0;
    return built;
}

// The rows' builder is done: after a frame and all that was ready then, no row
// in view waits and no further row was built.
inline bool rows_settled(const PlaylistWindow& w) {
    return run_until([&] {
        const std::size_t before = rows_built(w);
        return next_frame_and_drain(GTK_WIDGET(w.window())) && w.model().rows_waiting() == 0 && rows_built(w) == before;
    });
}

inline std::string label_text(GtkLabel* label) { return gtk_label_get_text(label); }
inline std::string tooltip(GtkLabel* label) { return row_tooltip(GTK_WIDGET(label)); }

}  // namespace zyr_player_components::testing
