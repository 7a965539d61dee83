// Files of the playlist play one after the other in the real main window,
// with the real player: to the end of the playlist, or round again with
// repeat all. What plays is read off the rows' play icons.
#include <adwaita.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/component/application.h"
#include "src/app/app.h"
#include "src/localization/localization.h"
#include "tests/support/media.h"
#include "tests/support/process_home.h"
#include "tests/support/widget_tree.h"
#include "zyr-base/src/about.h"
#include "zyr-investigator/src/misc.h"
#include "zyr-player-components/src/init.h"
#include "zyr_version.h"

namespace zyr_player::app {
namespace {

namespace fs = std::filesystem;

using zyr_test::process_home;

using zyr_test::find_widget;

bool shows_icon(GtkWidget* widget, const char* icon) {
    if (GTK_IS_IMAGE(widget)) {
        const char* name = gtk_image_get_icon_name(GTK_IMAGE(widget));
        return name && g_str_equal(name, icon);
    }
    if (GTK_IS_BUTTON(widget)) {
        const char* name = gtk_button_get_icon_name(GTK_BUTTON(widget));
        return name && g_str_equal(name, icon);
    }
    return false;
}

// The position of the row that shows the play icon, or -1.
int playing_row(GtkWidget* window) {
    GtkWidget* list = find_widget(window, [](GtkWidget* w) { return GTK_IS_LIST_BOX(w); });
    if (!list) return -1;
    int position = 0;
    for (GtkWidget* row = gtk_widget_get_first_child(list); row; row = gtk_widget_get_next_sibling(row)) {
        if (!GTK_IS_LIST_BOX_ROW(row)) continue;
        if (find_widget(row, [](GtkWidget* w) { return shows_icon(w, "play-large") && gtk_widget_get_mapped(w); }))
            return position;
        ++position;
    }
    return -1;
}

class PlaylistPlayback : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        zyr_test::use_process_home();
        zyr_base::about::init("com", "Velmora", "ZYR Player", "zyr_player", ZYR_VERSION);
        // The window asks the problem-report service for failed runs once the player is ready.
        zyr_investigator::misc::init(process_home() / "data" / "zyrplayer");
        localization::localization_loader();
        fs::create_directories(process_home() / "run");
        fs::create_directories(process_home() / "cache");
        ASSERT_TRUE(zyr_player_components::init(process_home() / "run", process_home() / "cache").ok());
    }

    // Two one-second files.
    std::vector<std::string> files() {
        std::vector<std::string> out;
        for (const char* name : {"first.ogg", "second.ogg"}) {
            out.push_back(zyr_test::media::generated(
                              name,
                              "audiotestsrc num-buffers=100 samplesperbuffer=441 ! audio/x-raw,rate=44100,channels=1 "
                              "! audioconvert ! vorbisenc ! oggmux ! filesink location={out}")
                              .string());
        }
        return out;
    }

    // What the window showed: the rows that played, in order, and whether
    // nothing played any more at the end.
    struct Played {
        std::vector<int> rows;
        bool ended = false;
    };

    // Runs the window with the files, optionally switches repeat on, starts
    // playback and records each row that starts playing, until `rows` rows
    // have played or nothing has played for two seconds after the last row.
    // (A switch passes through a moment without a playing row, which is not an end.)
    Played play(bool repeat_all, std::size_t rows) {
        auto application = Ref<AdwApplication>::take(adw_application_new(nullptr, G_APPLICATION_NON_UNIQUE));
        struct Watch {
            GApplication* app;
            bool repeat_all;
            std::size_t rows;
            gint64 deadline;
            bool started = false;
            gint64 idle_since = 0;
            Played played;
        } watch{G_APPLICATION(application.get()), repeat_all, rows, g_get_monotonic_time() + 60 * G_USEC_PER_SEC};
        g_timeout_add(
            20,
            [](gpointer data) -> gboolean {
                auto* w = static_cast<Watch*>(data);
                GtkWindow* window = gtk_application_get_active_window(GTK_APPLICATION(w->app));
                const gint64 now = g_get_monotonic_time();
                const bool idle_long = w->idle_since && now - w->idle_since > 2 * G_USEC_PER_SEC;
                if (now > w->deadline || w->played.rows.size() >= w->rows || idle_long) {
                    w->played.ended = idle_long;
                    g_application_quit(w->app);
                    return G_SOURCE_REMOVE;
                }
                if (!window || !gtk_widget_get_mapped(GTK_WIDGET(window))) return G_SOURCE_CONTINUE;
                if (!w->started) {
                    // The toggle-play-pause action is enabled once the player is ready.
                    if (!g_action_group_get_action_enabled(G_ACTION_GROUP(window), "toggle-play-pause"))
                        return G_SOURCE_CONTINUE;
                    if (w->repeat_all) {
                        GtkWidget* repeat = find_widget(GTK_WIDGET(window), [](GtkWidget* b) {
                            return shows_icon(b, "arrow-repeat-all-off-filled");
                        });
                        if (repeat) g_signal_emit_by_name(repeat, "clicked");
                    }
                    g_action_group_activate_action(G_ACTION_GROUP(window), "toggle-play-pause", nullptr);
                    w->started = true;
                }
                const int row = playing_row(GTK_WIDGET(window));
                if (row < 0) {
                    if (!w->played.rows.empty() && !w->idle_since) w->idle_since = now;
                    return G_SOURCE_CONTINUE;
                }
                w->idle_since = 0;
                if (w->played.rows.empty() || row != w->played.rows.back()) w->played.rows.push_back(row);
                return G_SOURCE_CONTINUE;
            },
            &watch);
        platform::component::run_application<App>(application.get(), AppInit{files(), nullptr});
        EXPECT_TRUE(watch.started) << "playback never started";
        return watch.played;
    }
};

TEST_F(PlaylistPlayback, PlaysBothFilesToTheEndOfThePlaylist) {
    const Played played = play(false, 3);
    EXPECT_EQ(played.rows, (std::vector<int>{0, 1}));
    EXPECT_TRUE(played.ended);
}

TEST_F(PlaylistPlayback, RepeatAllWrapsToTheFirstFile) {
    const Played played = play(true, 3);
    EXPECT_EQ(played.rows, (std::vector<int>{0, 1, 0}));
    EXPECT_FALSE(played.ended);
}

}  // namespace
}  // namespace zyr_player::app
