// A GStreamer plug-in for the program tests: the stand-in "nvh265enc" of
// tests/support, for the real program, which has no other. With
// ZYR_STANDIN_HOLD_AFTER=N in the environment it holds the streaming thread
// that brings its picture N+1 for good, as a call into hung hardware never
// returns. Loaded only where a test puts its folder on GST_PLUGIN_PATH.
#include <gst/gst.h>

#include <cstdlib>

#include "tests/support/nvh265enc_standin.h"

namespace {

gboolean plugin_init(GstPlugin* plugin) {
    if (const char* after = g_getenv("ZYR_STANDIN_HOLD_AFTER")) zyr_test::hold_nvh265enc_standin(std::atoi(after));
    zyr_test::register_nvh265enc_standin(plugin);
    return TRUE;
}

}  // namespace

#define PACKAGE "zyr_player_tests"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, zyrheldencoder, "Stand-in encoder of the program tests",
                  plugin_init, "1.0", "LGPL", "zyr_player_tests", "https://example.invalid")
