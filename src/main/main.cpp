// The start-up sequence of the whole program and its two exits.
#include <ges/ges.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>

#include "platform/component/application.h"
#include "platform/display/display.h"
#include "platform/error/error.h"
#include "platform/fatal/fatal.h"
#include "platform/log/log.h"
#include "src/app/about.h"
#include "src/app/app.h"
#include "src/application/editor/service/temp_dir.h"
#include "src/commandline/commandline.h"
#include "src/localization/localization.h"
#include "src/main/collect_report_data.h"
#include "src/main/renderer_choice.h"
#include "src/resources/resources.h"
#include "zyr-base/src/about.h"
#include "zyr-base/src/logging.h"
#include "zyr-base/src/misc.h"
#include "zyr-compositor/src/plugin.h"
#include "zyr-investigator/src/misc.h"
#include "zyr-investigator/src/proc_dir.h"
#include "zyr-player-components/src/glib_helpers.h"
#include "zyr-player-components/src/init.h"
#include "zyr-tessel-components/src/icons.h"
#include "zyr-tessel-components/src/init.h"
#include "zyr_version.h"

namespace {

using platform::Result;
using platform::Status;

// Ctrl+C in the terminal and a polite kill end the program as the quit action
// does: stop playback, save the window size, the normal exit. Installed after
// ges_init, whose embedded Python takes SIGINT for itself.
gboolean quit_on_signal(gpointer application) {
    auto* actions = G_ACTION_GROUP(application);
    if (g_action_group_has_action(actions, "quit"))
        g_action_group_activate_action(actions, "quit", nullptr);
    else
        g_application_quit(G_APPLICATION(application));  // no window yet: nothing to stop or save
    return G_SOURCE_CONTINUE;
}

// The libadwaita application with the main window as its root component; it
// returns once the application has quit and every component is shut down.
Status run_main_window(std::vector<std::string> uris, platform::gobj::Ref<GstElementFactory> compositor) {
    auto application = platform::gobj::Ref<AdwApplication>::take(
        adw_application_new(zyr_player::app::kApplicationId, G_APPLICATION_DEFAULT_FLAGS));
    const guint on_interrupt = g_unix_signal_add(SIGINT, quit_on_signal, application.get());
    const guint on_terminate = g_unix_signal_add(SIGTERM, quit_on_signal, application.get());
    const int status = platform::component::run_application<zyr_player::app::App>(
        application.get(), zyr_player::app::AppInit{std::move(uris), std::move(compositor)});
    g_source_remove(on_interrupt);
    g_source_remove(on_terminate);
    // GApplication says why (registration on the session bus failed) on its own; no window was shown.
    if (status != 0) return platform::Error("The application ended with status " + std::to_string(status));
    return {};
}

Status run(int argc, char** argv) {
    zyr_base::about::init("com", "Velmora", "ZYR Player", "zyr_player", ZYR_VERSION);
    const auto& dirs = zyr_base::about::get_project_dirs();
    zyr_investigator::misc::init(dirs.data_local_dir);
    // Runs that end within their second must not share a kept log.
    zyr_investigator::proc_dir::set_run_name_in_use(zyr_base::misc::has_kept_log);
    zyr_investigator::proc_dir::install_panic_hook();
    zyr_investigator::proc_dir::set_report_callback(zyr_player::collect_report_data);
    zyr_player::localization::localization_loader();

    // Help, version and parse errors end the process here, before logging starts.
    const zyr_player::commandline::CliArgs args = zyr_player::commandline::CliArgs::parse(argc, argv);

    // The about window's HTML-to-Pango converter is chatty at debug level.
    auto logging_config = zyr_base::logging::LoggingConfig{.level = platform::log::LevelFilter::Trace}.level_for(
        "platform::pango_markup", platform::log::LevelFilter::Warn);
    Status logging = zyr_base::logging::init(std::move(logging_config), zyr_investigator::proc_dir::run_dir());
    // Runs passed over while the run directory was made, before there was a log.
    zyr_investigator::proc_dir::log_start_up_warnings();
    if (!logging) return logging;

    // The export ends the run: nothing graphical starts.
    if (args.export_bug_report) return zyr_investigator::proc_dir::export_bug_report(*args.export_bug_report);

    Result<bool> failed_runs = zyr_investigator::proc_dir::has_failed_runs();
    if (!failed_runs) return std::move(failed_runs).error();
    if (*failed_runs) {
        ZLOG_WARN("zyr_player",
                  "Previous runs of the application were not properly terminated. Please start the application "
                  "with --help to find out how to export a bug report.");
    }

    zyr_player::application::editor::service::remove_abandoned_temp_dirs();

    // Graphical start. GLib's own output goes to the log before GTK says anything.
    zyr_player_components::glib_helpers::init();
    g_set_prgname("ZYR Player");
    zyr_player::resources::register_resources();
    if (Status status = zyr_tessel_components::init(); !status) return status;
    // GStreamer writes its pipeline graphs by a path it keeps from here on: one
    // through the run directory's held descriptor, which no link put in the
    // directory's place later redirects.
    if (Status status = zyr_player_components::init(zyr_investigator::proc_dir::held_run_dir(), dirs.cache_dir);
        !status)
        return status;

    // The stream compositor is linked in; its plugin must be known before the factory is looked up.
    if (Status status = zyr_compositor::plugin_register_static(); !status) return status;

    if (args.update_registry && !gst_update_registry()) return platform::Error("Failed to update the registry");

    // The compositor becomes the player's video-stream combiner; without the factory the
    // player shows only one video stream of a multi-stream file. Every player engine
    // makes an element of its own from the factory (a pipeline whose stop hung keeps
    // its element for good); one made here shows that the factory works at all.
    auto compositor = platform::gobj::Ref<GstElementFactory>::take(gst_element_factory_find("zyrcompositor"));
    if (compositor) {
        if (!platform::gobj::Ref<GstElement>::ref_sink(gst_element_factory_create(compositor.get(), nullptr)))
            return platform::Error("Failed to create element from factory 'zyrcompositor'")
                .context("Cannot load zyrcompositor plugin");
        ZLOG_DEBUG("zyr_player", "Found 'zyrcompositor' plugin");
    } else {
        ZLOG_DEBUG("zyr_player", "Cannot find 'zyrcompositor' in plugin path");
    }

    ZLOG_DEBUG("zyr_player", "Files to open: " + platform::display::list(args.uris));
    zyr_tessel_components::icons::init();
    if (!ges_init()) return platform::Error("Could not initialize GES.");
    GdkDisplay* display = gdk_display_get_default();
    if (!display) platform::fatal("Cannot get the GDK default display");
    gtk_icon_theme_add_resource_path(gtk_icon_theme_get_for_display(display), zyr_player::resources::kIconResourcePath);
    gtk_window_set_default_icon_name(zyr_player::app::kApplicationId);
    zyr_player::choose_renderer(display);

    if (Status status = run_main_window(args.uris, std::move(compositor)); !status) return status;

    return {};
}

// The run directory stays behind with the error in "exit_report.txt"; the next
// start moves it to "proc_failed".
int error_exit(const platform::Error& error) {
    ZLOG_ERROR("zyr_player", error.full());
    zyr_investigator::proc_dir::write_exit_report(error);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    platform::install_terminate_handler();
    Status status = run(argc, argv);
    if (status) status = zyr_investigator::proc_dir::finish_run();
    if (!status) return error_exit(status.error());
    return 0;
}
