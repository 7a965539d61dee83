// The main window component built on a registered application without running
// its main loop, so a test can send it messages and its children's events and
// look at the window between them.
#pragma once

#include <adwaita.h>
#include <gst/gst.h>
#include <gst/play/play.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/component/component.h"
#include "src/app/app.h"
#include "src/localization/localization.h"
#include "tests/support/gtk_init.h"
#include "tests/support/main_loop.h"
#include "tests/support/process_home.h"
#include "zyr-base/src/about.h"
#include "zyr-investigator/src/misc.h"
#include "zyr-investigator/src/proc_dir.h"
#include "zyr-player-components/src/init.h"
#include "zyr-player-components/src/localization.h"
#include "zyr-tessel-components/src/init.h"
#include "zyr_version.h"

namespace zyr_player::app::testing {

namespace fs = std::filesystem;

using zyr_test::process_home;

inline fs::path preferences_file() { return process_home() / "config" / "zyrplayer" / "zyr_player.json"; }

inline void init_app_tests() {
    static const bool done = [] {
        zyr_test::use_process_home();
        zyr_test::init_gtk();
        zyr_base::about::init("com", "Velmora", "ZYR Player", "zyr_player", ZYR_VERSION);
        localization::localization_loader();
        EXPECT_TRUE(zyr_tessel_components::init().ok());
        zyr_investigator::misc::init(zyr_base::about::get_project_dirs().data_local_dir);
        // The playback package's own start-up: GStreamer with the paintable video sink.
        EXPECT_TRUE(zyr_player_components::init(zyr_investigator::proc_dir::run_dir(),
                                                zyr_base::about::get_project_dirs().cache_dir)
                        .ok());
        return true;
    }();
    (void)done;
}

using zyr_test::run_for;
using zyr_test::run_until;

class AppHarness {
public:
    explicit AppHarness(AppInit init = {}) {
        init_app_tests();
        application_ = Ref<AdwApplication>::take(adw_application_new(nullptr, G_APPLICATION_NON_UNIQUE));
        GError* error = nullptr;
        EXPECT_TRUE(g_application_register(G_APPLICATION(application_.get()), nullptr, &error));
        platform::component::Builder<App> builder;
        window_ = Ref<GtkWindow>::ref(GTK_WINDOW(builder.widget()));
        gtk_application_add_window(GTK_APPLICATION(application_.get()), window_.get());
        app_ = std::move(builder).launch(std::move(init)).detach();
        gtk_window_present(window_.get());
        EXPECT_TRUE(run_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window_.get())); }));
    }
    ~AppHarness() {
        app_.reset();
        settle();
    }

    const App& model() const { return app_.model(); }
    GtkApplication* application() const { return GTK_APPLICATION(application_.get()); }
    GtkWindow* window() const { return window_.get(); }

    // Sends and waits until it and everything its handling queued on the main
    // thread are handled.
    void send(AppMsg message) {
        app_.emit(std::move(message));
        settle();
    }
    // Queues without handling anything: messages queued one after another
    // are handled together, before any other thread's report comes in between.
    void queue(AppMsg message) { app_.emit(std::move(message)); }
    void child_event(AppChildMsg message) {
        app_.command_sender().send(std::move(message));
        settle();
    }
    // Runs the main context until nothing in it is ready: every message queued
    // so far, and every message their handlers queued in turn, is handled, and
    // GTK has handled what they changed. Work handed to another thread (the
    // player engine, discovery) is not waited for: wait for its result with
    // run_until.
    static void settle() {
        const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
        while (g_main_context_pending(nullptr) && g_get_monotonic_time() < deadline)
            g_main_context_iteration(nullptr, FALSE);
    }
    // Waits until the player view has started and reported its offsets (the
    // window launched the dialog with 10 ns), so the auto-start has had its turn.
    bool wait_for_player() {
        const bool started = run_until([&] { return model().video_offsets().audio_video_offset() != 10; });
        settle();
        return started;
    }

    GAction* action(const std::string& full_name) const {
        const std::string name = full_name.substr(4);
        if (full_name.rfind("app.", 0) == 0)
            return g_action_map_lookup_action(G_ACTION_MAP(application_.get()), name.c_str());
        return g_action_map_lookup_action(G_ACTION_MAP(window_.get()), name.c_str());
    }
    void activate(const std::string& full_name, GVariant* parameter = nullptr) {
        g_action_activate(action(full_name), parameter);
        settle();
    }
    bool enabled(const std::string& full_name) const { return g_action_get_enabled(action(full_name)); }

private:
    Ref<AdwApplication> application_;
    Ref<GtkWindow> window_;
    platform::component::Controller<App> app_;
};

// Media information as the play library reports it for `uri`, read in PAUSED
// with fake sinks.
inline Ref<GstPlayMediaInfo> media_info(const std::string& uri, unsigned audio_streams) {
    auto play = Ref<GstPlay>::take(gst_play_new(nullptr));
    GstElement* pipeline = gst_play_get_pipeline(play.get());
    g_object_set(pipeline, "video-sink", gst_element_factory_make("fakesink", nullptr), "audio-sink",
                 gst_element_factory_make("fakesink", nullptr), nullptr);
    gst_object_unref(pipeline);
    auto adapter = Ref<GstPlaySignalAdapter>::take(gst_play_signal_adapter_new(play.get()));
    Ref<GstPlayMediaInfo> info;
    gulong id = g_signal_connect(adapter.get(), "media-info-updated",
                                 G_CALLBACK(+[](GstPlaySignalAdapter*, GstPlayMediaInfo* i, gpointer data) {
                                     auto* out = static_cast<Ref<GstPlayMediaInfo>*>(data);
                                     *out = Ref<GstPlayMediaInfo>::ref(i);
                                 }),
                                 &info);
    gst_play_set_uri(play.get(), uri.c_str());
    gst_play_pause(play.get());
    EXPECT_TRUE(run_until(
        [&] { return info && gst_play_media_info_get_number_of_audio_streams(info.get()) == audio_streams; }));
    g_signal_handler_disconnect(adapter.get(), id);
    gst_play_stop(play.get());
    return info;
}

}  // namespace zyr_player::app::testing
