// The playback package's start-up, each case in a fresh process: GStreamer
// reads GST_DEBUG and GST_REGISTRY once, when it is initialised.
#include "zyr-player-components/src/init.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <ostream>
#include <string>

#include "tests/support/captured_log.h"
#include "tests/support/temp_dir.h"
#include "zyr-player-components/src/localization.h"

namespace {

namespace fs = std::filesystem;

// Runs `check` in a child process; it reports what went wrong on stderr.
void in_fresh_process(const std::function<std::string()>& check) {
    // The threadsafe style re-runs the test binary for the child instead of forking it, so the
    // child starts with GStreamer uninitialised even if other tests ran first.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits through _Exit, which skips static destructors. The parent requires exit code
    // 0 and "passed" on stderr, so a failure text shows up in gtest's mismatch report.
    EXPECT_EXIT(
        {
            const std::string failure = check();
            std::cerr << (failure.empty() ? "passed" : failure) << std::endl;
            std::_Exit(failure.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "passed");
}

TEST(PlaybackInit, PreparesGStreamerAndTheSink) {
    in_fresh_process([] {
        auto& capture = zyr_test::CapturedLog::install();
        zyr_test::TempDir run, cache;
        // With GST_DEBUG cleared, init's default threshold decides whether the warning below is
        // let through, not the caller's environment.
        unsetenv("GST_DEBUG");
        if (auto status = zyr_player_components::init(run.path(), cache.path()); !status)
            return "init failed: " + status.error().joined();
        // init must point GST_REGISTRY at registry.bin in the cache directory and point the
        // dot-file directory at the run directory.
        const fs::path registry = cache.path() / "registry.bin";
        if (g_getenv("GST_DEBUG_DUMP_DOT_DIR") != run.path().string()) return std::string("dot dir not set");
        if (g_getenv("GST_REGISTRY") != registry.string()) return std::string("registry not set");
        if (!fs::exists(registry)) return std::string("registry not written to the cache directory");
        // The GTK 4 sink must be found through the registry that init built.
        GstElementFactory* factory = gst_element_factory_find("gtk4paintablesink");
        if (!factory) return std::string("no gtk4paintablesink");
        gst_object_unref(factory);

        bool announced = false;
        // The registry path must be announced under the gst_helpers target.
        for (const auto& r : capture.take())
            announced |= r.target == "zyr_player_components::gst_helpers" &&
                         r.message == "Use registry file: " + registry.string();
        if (!announced) return std::string("registry path not logged");

        // GStreamer's warnings reach the program's log, and only it.
        GST_WARNING("bridged warning");
        // Exactly one record is expected: the warning under the default category, arriving once
        // through the bridge.
        const auto records = capture.take();
        if (records.size() != 1 || records[0].target != "warning|gst::default" ||
            records[0].message != "bridged warning")
            return std::string("warning not bridged");
        // A lookup right after init must return English text, which shows that init set up the
        // package's texts.
        if (zyr_player_components::localization::tr("buffering") != "Buffering...") return std::string("texts");
        return std::string();
    });
}

TEST(PlaybackInit, WithoutADisplayFailsBeforeTouchingGStreamer) {
    in_fresh_process([] {
        // Clearing both display variables makes GTK's initialisation fail. GST_REGISTRY is cleared
        // so that finding it set afterwards would show that init went past the failure.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("GST_REGISTRY");
        zyr_test::TempDir run, cache;
        auto status = zyr_player_components::init(run.path(), cache.path());
        if (status) return std::string("init succeeded without a display");
        if (status.error().joined() != "Failed to initialize GTK") return "wrong error: " + status.error().joined();
        // Neither the registry variable nor GStreamer's initialisation may be found, so the GTK
        // check must run first.
        if (g_getenv("GST_REGISTRY") || gst_is_initialized()) return std::string("GStreamer was touched");
        return std::string();
    });
}

// The GST_DEBUG value to set, and the thresholds expected afterwards for the default and for
// GST_PADS.
struct ThresholdCase {
    const char* gst_debug;  // nullptr: unset
    GstDebugLevel default_threshold;
    GstDebugLevel pads_threshold;
};

void PrintTo(const ThresholdCase& c, std::ostream* os) {
    *os << "GST_DEBUG=" << (c.gst_debug ? c.gst_debug : "(unset)");
}

class Threshold : public ::testing::TestWithParam<ThresholdCase> {};

// The default threshold ends at WARNING or above, and the levels a user's
// GST_DEBUG gives to categories are kept.
TEST_P(Threshold, AfterInit) {
    const ThresholdCase c = GetParam();
    in_fresh_process([c] {
        if (c.gst_debug)
            setenv("GST_DEBUG", c.gst_debug, 1);
        else
            unsetenv("GST_DEBUG");
        zyr_test::TempDir run, cache;
        if (auto status = zyr_player_components::init(run.path(), cache.path()); !status)
            return "init failed: " + status.error().joined();
        const GstDebugLevel threshold = gst_debug_get_default_threshold();
        // GST_PADS is a core category that exists once GStreamer is initialised; it shows whether
        // a level given to a single category survives init.
        const GstDebugLevel pads = gst_debug_category_get_threshold(_gst_debug_get_category("GST_PADS"));
        if (threshold != c.default_threshold || pads != c.pads_threshold)
            return "threshold " + std::to_string(threshold) + ", GST_PADS " + std::to_string(pads);
        return std::string();
    });
}

INSTANTIATE_TEST_SUITE_P(GstDebug, Threshold,
                         ::testing::Values(ThresholdCase{nullptr, GST_LEVEL_WARNING, GST_LEVEL_WARNING},
                                           ThresholdCase{"0", GST_LEVEL_WARNING, GST_LEVEL_WARNING},
                                           ThresholdCase{"1", GST_LEVEL_WARNING, GST_LEVEL_WARNING},
                                           ThresholdCase{"3", GST_LEVEL_FIXME, GST_LEVEL_FIXME},
                                           ThresholdCase{"GST_PADS:5", GST_LEVEL_WARNING, GST_LEVEL_DEBUG},
                                           ThresholdCase{"1,GST_PADS:6", GST_LEVEL_WARNING, GST_LEVEL_LOG}),
                         [](const auto& info) {
                             // An unset variable is named "unset", and ":" and "," become '_',
                             // e.g. "1,GST_PADS:6" becomes "1_GST_PADS_6".
                             std::string name = info.param.gst_debug ? info.param.gst_debug : "unset";
                             for (char& c : name)
                                 if (!g_ascii_isalnum(c)) c = '_';
                             return name;
                         });

}  // namespace
