// GStreamer's debug messages as the program's log sees them.
#include "zyr-player-components/src/gst_helpers.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/captured_log.h"

namespace {

namespace gh = zyr_player_components::gst_helpers;
using platform::log::Level;

// Function-local statics initialise GStreamer and create the category once per process, so any
// test may call this first, in any order.
GstDebugCategory* test_category() {
    static const bool initialized = gst_init_check(nullptr, nullptr, nullptr);
    (void)initialized;
    static GstDebugCategory* category = _gst_debug_category_new("zyrtest", 0, "log bridge test");
    return category;
}

struct LevelCase {
    GstDebugLevel gst;
    const char* name;
    Level level;
};

void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

class GstLevel : public ::testing::TestWithParam<LevelCase> {};

TEST_P(GstLevel, StartsTheTarget) {
    const auto& c = GetParam();
    // With no object, the target ends at the category name, and file and line are copied into the
    // record unchanged.
    const auto record = gh::record_from(test_category(), c.gst, "file.c", 42, nullptr, "text");
    EXPECT_EQ(record.level, c.level);
    EXPECT_EQ(record.target, std::string(c.name) + "|gst::zyrtest");
    EXPECT_EQ(record.module_path, "gst::zyrtest");
    EXPECT_EQ(record.file, "file.c");
    EXPECT_EQ(record.line, 42);
}

INSTANTIATE_TEST_SUITE_P(Levels, GstLevel,
                         ::testing::Values(LevelCase{GST_LEVEL_NONE, "none", Level::Trace},
                                           LevelCase{GST_LEVEL_ERROR, "error", Level::Error},
                                           LevelCase{GST_LEVEL_WARNING, "warning", Level::Warn},
                                           LevelCase{GST_LEVEL_FIXME, "fixme", Level::Trace},
                                           LevelCase{GST_LEVEL_INFO, "info", Level::Info},
                                           LevelCase{GST_LEVEL_DEBUG, "debug", Level::Debug},
                                           LevelCase{GST_LEVEL_LOG, "log", Level::Trace},
                                           LevelCase{GST_LEVEL_TRACE, "trace", Level::Trace},
                                           LevelCase{GST_LEVEL_MEMDUMP, "memdump", Level::Trace},
                                           LevelCase{GST_LEVEL_COUNT, "unknown", Level::Trace}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GstRecord, NamesTheObject) {
    test_category();
    // identity gives a sink pad whose parent is the element, which yields the "element:pad" form,
    // while the pad from gst_pad_new has no parent.
    GstElement* element = gst_element_factory_make("identity", "ident");
    // Sinking the floating references lets the unrefs at the end balance.
    gst_object_ref_sink(element);
    GstPad* pad = gst_element_get_static_pad(element, "sink");
    GstPad* orphan = gst_pad_new("lonely", GST_PAD_SRC);
    gst_object_ref_sink(orphan);
    GObject* plain = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    char address[32];
    // An object outside GStreamer is named by its type name and address, so the expected text is
    // built with the same %p formatting.
    snprintf(address, sizeof address, "%p", static_cast<void*>(plain));

    auto base = [](GObject* object) {
        return gh::record_from(test_category(), GST_LEVEL_WARNING, "f.c", 1, object, "m").target;
    };
    EXPECT_EQ(base(G_OBJECT(element)), "warning|gst::zyrtest::ident");
    EXPECT_EQ(base(G_OBJECT(pad)), "warning|gst::zyrtest::ident:sink");
    // A pad with no parent prints "<null>" where the element's name would go.
    EXPECT_EQ(base(G_OBJECT(orphan)), "warning|gst::zyrtest::<null>:lonely");
    EXPECT_EQ(base(plain), std::string("warning|gst::zyrtest::GObject:") + address);

    g_object_unref(plain);
    gst_object_unref(orphan);
    gst_object_unref(pad);
    gst_object_unref(element);
}

TEST(GstRecord, RepairsOrFillsTheMessage) {
    // A null message is replaced by "Empty message".
    EXPECT_EQ(gh::record_from(test_category(), GST_LEVEL_ERROR, "f.c", 1, nullptr, nullptr).message, "Empty message");
    // An invalid byte becomes the three-byte UTF-8 replacement character, and the valid bytes
    // around it are kept.
    EXPECT_EQ(gh::record_from(test_category(), GST_LEVEL_ERROR, "f.c", 1, nullptr,
                              "ab\xff"
                              "cd")
                  .message,
              "ab\xef\xbf\xbd"
              "cd");
}

// Installed, GStreamer's messages reach the program's logger, and a call
// without a category is dropped.
TEST(GstBridge, RoutesDebugMessages) {
    test_category();
    auto& capture = zyr_test::CapturedLog::install();
    gst_debug_add_log_function(gh::log_gst_message, nullptr, nullptr);
    gst_debug_set_active(TRUE);
    gst_debug_category_set_threshold(test_category(), GST_LEVEL_MEMDUMP);
    // Drops the records left by setup.
    capture.take();

    GstElement* element = gst_element_factory_make("fakesink", "quiet");
    gst_debug_log(test_category(), GST_LEVEL_FIXME, "src.c", "fn", 7, G_OBJECT(element), "to do: %s", "later");
    // Called directly with a null category, the bridge drops the message, which is why only one
    // record is expected.
    gh::log_gst_message(nullptr, GST_LEVEL_ERROR, "src.c", "fn", 1, nullptr, nullptr, nullptr);
    gst_object_unref(element);

    const auto records = capture.take();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].target, "fixme|gst::zyrtest::quiet");
    EXPECT_EQ(records[0].message, "to do: later");
    EXPECT_EQ(records[0].level, Level::Trace);
    // Removes the bridge so that it does not stay installed for the rest of the process.
    gst_debug_remove_log_function(gh::log_gst_message);
}

}  // namespace
