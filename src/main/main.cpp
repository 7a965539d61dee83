// The start-up sequence of the whole program and its two exits.
#include "platform/error/error.h"
#include "platform/fatal/fatal.h"
#include "platform/component/application.h"
#include "platform/log/log.h"
#include "src/app/about.h"
#include "src/app/app.h"
#include "src/commandline/commandline.h"
#include "src/localization/localization.h"
#include "src/main/collect_report_data.h"
#include "zyr-base/src/about.h"
#include "zyr-base/src/logging.h"
#include "zyr-investigator/src/misc.h"
#include "zyr-investigator/src/proc_dir.h"

namespace {

using platform::Result;
using platform::Status;

// The libadwaita application with the main window as its root component; it
// returns once the application has quit and every component is shut down.
Status run_main_window(std::vector<std::string> uris, platform::gobj::Ref<GstElement> compositor) {
    // The playback package's start-up initialises GStreamer first; the main window reads the registry.
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    auto application = platform::gobj::Ref<AdwApplication>::take(
        adw_application_new(zyr_player::app::kApplicationId, G_APPLICATION_DEFAULT_FLAGS));
    platform::component::run_application<zyr_player::app::App>(
        application.get(), zyr_player::app::AppInit{std::move(uris), std::move(compositor)});
    return {};
}

Status run(int argc, char** argv) {
    zyr_base::about::init("com", "Velmora", "ZYR Player", "zyr_player", "3.2.0");
    const auto& dirs = zyr_base::about::get_project_dirs();
    zyr_investigator::misc::init(dirs.data_local_dir);
    zyr_investigator::proc_dir::install_panic_hook();
    zyr_investigator::proc_dir::set_report_callback(zyr_player::collect_report_data);
    zyr_player::localization::localization_loader();

    // Help, version and parse errors end the process here, before logging starts.
    const zyr_player::commandline::CliArgs args = zyr_player::commandline::CliArgs::parse(argc, argv);

    // The about window's HTML-to-Pango converter is chatty at debug level.
    auto logging_config = zyr_base::logging::LoggingConfig{.level = platform::log::LevelFilter::Trace}.level_for(
        "platform::pango_markup", platform::log::LevelFilter::Warn);
    if (Status logging = zyr_base::logging::init(std::move(logging_config), zyr_investigator::proc_dir::run_dir());
        !logging)
        return logging;

    Result<bool> failed_runs = zyr_investigator::proc_dir::has_failed_runs();
    if (!failed_runs) return std::move(failed_runs).error();
    if (*failed_runs) {
        ZLOG_WARN("zyr_player",
                  "Previous runs of the application were not properly terminated. Please start the application "
                  "with --help to find out how to export a bug report.");
    }

    if (Status status = run_main_window(args.uris, nullptr); !status) return status;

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
