// Plays FILE once in the program's own player view, in a 1600 x 900 window,
// and prints what a user would have seen: the frames handed to the paintable,
// the frames that were on screen at a paint of the window, the wall time and
// the CPU time of the main thread. The CPU time of the whole process is taken
// by the script around it, as for the reference player.
//
// usage: paintable_sink_bench FILE   (under a display; the renderer as GSK_RENDERER says)
// prints: "delivered painted wall_s main_thread_cpu_s"
#include <gst/gst.h>
#include <gtk/gtk.h>
#include <sys/resource.h>

#include <cstdio>
#include <memory>
#include <string>
#include <variant>

#include "platform/component/component.h"
#include "platform/paintable_sink/paintable_sink.h"
#include "zyr-player-components/src/localization.h"
#include "zyr-player-components/src/ui/player/model.h"

namespace {

using namespace zyr_player_components::ui::player;
using zyr_player_components::player::PlaybackState;

double thread_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The view's outputs: only whether playback runs and whether it ended.
struct Progress final : platform::component::detail::Inbox<PlayerComponentOutput> {
    bool push(PlayerComponentOutput&& output) override {
        if (auto* s = std::get_if<player_output::StateChanged>(&output))
            playing = s->new_state == PlaybackState::Playing;
        if (auto* s = std::get_if<player_output::StateChanged>(&output); s && s->new_state == PlaybackState::Error)
            failed = true;
        if (std::holds_alternative<player_output::Error>(output)) failed = true;
        if (std::holds_alternative<player_output::EndOfStream>(output)) ended = true;
        return true;
    }
    bool closed() const override { return false; }
    bool playing = false, ended = false, failed = false;
};

// A frame counts as seen when the window painted while it was the newest one.
struct Frames {
    unsigned delivered = 0;
    unsigned painted = 0;
    unsigned last_painted = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    gtk_init();
    gst_init(nullptr, nullptr);
    zyr_player_components::localization::init();
    if (auto status = platform::paintable_sink::register_static(); !status) return 1;

    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_default_size(window, 1600, 900);
    gtk_window_set_decorated(window, FALSE);
    platform::component::Builder<PlayerComponentModel> builder;
    gtk_window_set_child(window, GTK_WIDGET(builder.widget()));
    auto progress = std::make_shared<Progress>();
    auto view = std::move(builder)
                    .launch(PlayerComponentInit{})
                    .forward(platform::component::Sender<PlayerComponentOutput>(progress),
                             [](PlayerComponentOutput o) { return o; });
    gtk_window_present(window);
    while (!gtk_widget_get_mapped(GTK_WIDGET(window))) g_main_context_iteration(nullptr, TRUE);

    GdkPaintable* paintable = gtk_picture_get_paintable(view.model().picture());
    if (!paintable) return 1;
    Frames frames;
    g_signal_connect(paintable, "invalidate-contents", G_CALLBACK(+[](GdkPaintable*, Frames* f) { ++f->delivered; }),
                     &frames);
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window));
    g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, Frames* f) {
                         if (f->delivered != f->last_painted) ++f->painted;
                         f->last_painted = f->delivered;
                     }),
                     &frames);

    gchar* uri = g_filename_to_uri(argv[1], nullptr, nullptr);
    view.emit(player_input::UpdateUri{uri});
    g_free(uri);
    view.emit(player_input::ChangeState{PlaybackState::Playing});
    while (!progress->playing && !progress->failed) g_main_context_iteration(nullptr, TRUE);
    const double cpu_start = thread_cpu_seconds();
    const gint64 wall_start = g_get_monotonic_time();
    while (!progress->ended && !progress->failed) g_main_context_iteration(nullptr, TRUE);
    const double main_cpu = thread_cpu_seconds() - cpu_start;
    const double wall = double(g_get_monotonic_time() - wall_start) / 1e6;
    g_signal_handlers_disconnect_by_data(clock, &frames);
    g_signal_handlers_disconnect_by_data(paintable, &frames);

    view.reset();
    gtk_window_destroy(window);
    if (progress->failed) {
        std::fprintf(stderr, "playback failed\n");
        return 1;
    }
    std::printf("%u %u %.3f %.3f\n", frames.delivered, frames.painted, wall, main_cpu);
    return 0;
}
