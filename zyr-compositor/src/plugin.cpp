/*
 * Registers the statically linked plugin with GStreamer, which then calls plugin_init_trampoline
 * to register the element; a failure there is logged under the GST_PLUGIN_LOADING category.
 */
#include "zyr-compositor/src/plugin.h"

#include "zyr-compositor/src/zyrcompositor.h"
#include "zyr_version.h"

// Initialised only on the failure path below, so it costs nothing when registration succeeds.
GST_DEBUG_CATEGORY_STATIC(plugin_loading_debug);

namespace zyr_compositor {

namespace {
constexpr const char* kPluginVersion = ZYR_VERSION "-8ac4d70";
constexpr const char* kPluginOrigin = "https://velmora.com/zyr-player";
}  // namespace

gboolean plugin_init_trampoline(GstPlugin* plugin) {
    auto status = zyrcompositor::register_element(plugin);
    // Returning FALSE makes gst_plugin_register_static fail, so plugin_register_static reports the
    // error too.
    if (!status) {
        GST_DEBUG_CATEGORY_GET(plugin_loading_debug, "GST_PLUGIN_LOADING");
        GST_CAT_ERROR(plugin_loading_debug, "Failed to register plugin: %s", status.error().joined().c_str());
        return FALSE;
    }
    return TRUE;
}

platform::Status plugin_register_static() {
    // Built against 1.22 and registered as such; GStreamer refuses a plugin from a newer minor version.
    if (!gst_plugin_register_static(1, 22, "zyrcompositor", "GStreamer compositor plugin for the ZYR Player",
                                    plugin_init_trampoline, kPluginVersion, "unknown", "gstzyrcompositor",
                                    "gstzyrcompositor", kPluginOrigin))
        return platform::Error("Failed to register the plugin");
    return {};
}

}  // namespace zyr_compositor
