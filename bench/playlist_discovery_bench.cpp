// Adds the given files to a playlist in a window and prints, in seconds, the
// time until every entry has its metadata, and the wall-clock time (seconds
// since the epoch) at that moment, so that a caller can count from the
// process's start. Run under a display.
#include <adwaita.h>
#include <gst/gst.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/component/component.h"
#include "zyr-player-components/src/localization.h"
#include "zyr-player-components/src/ui/playlist/widget.h"

using namespace zyr_player_components::ui::playlist;

int main(int argc, char** argv) {
    gtk_init();
    adw_init();
    gst_init(nullptr, nullptr);
    zyr_player_components::localization::init();

    std::vector<std::string> files(argv + 1, argv + argc);
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    const auto start = std::chrono::steady_clock::now();
    auto playlist = platform::component::Builder<PlaylistComponentModel>().launch(files).detach();
    gtk_window_set_child(window, GTK_WIDGET(playlist.widget()));
    gtk_window_present(window);

    auto settled = [&] {
        const auto& entries = playlist.model().entries();
        for (std::size_t p = 0; p < entries.size(); ++p) {
            const auto& d = entries.get(p).data();
            if (d.fetching || (!d.media && !d.error)) return false;
        }
        return true;
    };
    int failed = 0;
    while (!settled()) g_main_context_iteration(nullptr, TRUE);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (std::size_t p = 0; p < playlist.model().entries().size(); ++p)
        if (playlist.model().entries().get(p).data().error) ++failed;
    std::printf("%.3f %d %.6f\n", seconds, failed, double(g_get_real_time()) / G_USEC_PER_SEC);
    playlist.reset();
    gtk_window_destroy(window);
    return failed == 0 ? 0 : 1;
}
