// Plays FILES one after the other in the program's own player view (a 1600 x
// 900 window), switching to the next at each end of stream as the playlist
// does, and prints the process's peak resident memory after the first file
// and after the last, in kibibytes, and the resident memory at the end.
//
// usage: player_memory_bench FILE...   (under a display)
// prints: "first_peak_kib last_peak_kib resident_at_end_kib"
#include <gst/gst.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <fstream>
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

long status_kib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return -1;
}

struct Progress final : platform::component::detail::Inbox<PlayerComponentOutput> {
    bool push(PlayerComponentOutput&& output) override {
        if (std::holds_alternative<player_output::Error>(output)) failed = true;
        if (std::holds_alternative<player_output::EndOfStream>(output)) ++ended;
        return true;
    }
    bool closed() const override { return false; }
    int ended = 0;
    bool failed = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE...\n", argv[0]);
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

    long first_peak = 0;
    for (int i = 1; i < argc && !progress->failed; ++i) {
        gchar* uri = g_filename_to_uri(argv[i], nullptr, nullptr);
        view.emit(player_input::UpdateUri{uri});
        g_free(uri);
        view.emit(player_input::ChangeState{PlaybackState::Playing});
        while (progress->ended < i && !progress->failed) g_main_context_iteration(nullptr, TRUE);
        if (i == 1) first_peak = status_kib("VmHWM");
    }
    const long last_peak = status_kib("VmHWM");
    const long resident = status_kib("VmRSS");
    view.reset();
    gtk_window_destroy(window);
    if (progress->failed) {
        std::fprintf(stderr, "playback failed\n");
        return 1;
    }
    std::printf("%ld %ld %ld\n", first_peak, last_peak, resident);
    return 0;
}
