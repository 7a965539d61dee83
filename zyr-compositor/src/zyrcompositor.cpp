/*
 * Makes sure the sink pad and element types exist, creates the debug category, then adds the
 * element factory to the plugin.
 */
#include "zyr-compositor/src/zyrcompositor.h"

#include "zyr-compositor/src/zyrcompositor/imp.h"

namespace zyr_compositor::zyrcompositor {

platform::Status register_element(GstPlugin* plugin) {
    g_type_ensure(GST_TYPE_ZYR_COMPOSITOR_PAD_SINK);
    g_type_ensure(GST_TYPE_ZYR_COMPOSITOR);
    // Class setup calls this too; it creates the category only when none exists, so either order
    // works.
    imp::init_debug_category();
    if (!gst_element_register(plugin, "zyrcompositor", GST_RANK_NONE, GST_TYPE_ZYR_COMPOSITOR))
        return platform::Error("Failed to register element factory 'zyrcompositor'");
    return {};
}

}  // namespace zyr_compositor::zyrcompositor
