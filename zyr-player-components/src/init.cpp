#include "zyr-player-components/src/init.h"

#include <gst/gst.h>

#include "platform/fatal/fatal.h"
#include "platform/gobj/ref.h"
#include "platform/paintable_sink/paintable_sink.h"
#include "zyr-player-components/src/gst_helpers.h"
#include "zyr-player-components/src/localization.h"
#include "zyr-tessel-components/src/init.h"

namespace zyr_player_components {

platform::Status init(const std::filesystem::path& run_dir, const std::filesystem::path& cache_dir) {
    localization::init();
    if (auto status = zyr_tessel_components::init(); !status) return status;

    g_setenv("GST_DEBUG_DUMP_DOT_DIR", run_dir.c_str(), TRUE);
    gst_helpers::init(cache_dir);

    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) return platform::gobj::error_from(error);
    // Only once gst_init has applied the user's GST_DEBUG: the rule then judges
    // the threshold actually in force, and the categories GST_DEBUG names keep
    // their own levels.
    gst_helpers::raise_default_threshold();

    if (auto status = platform::paintable_sink::register_static(); !status)
        platform::fatal("Failed to register the gstgtk4 plugin: " + status.error().joined());
    return {};
}

}  // namespace zyr_player_components
