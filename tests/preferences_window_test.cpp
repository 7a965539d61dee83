// The preferences dialog in the real main window: what it changes reaches the
// running program and the preferences file, and switching a decoder off
// changes which decoder the next playback builds.
#include <adwaita.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/app_harness.h"
#include "tests/support/captured_log.h"
#include "tests/support/media.h"
#include "tests/support/temp_dir.h"

namespace zyr_player::app {
namespace {

namespace fs = std::filesystem;
using testing::AppHarness;
using testing::preferences_file;
using testing::run_until;

// Writes a version1 file with a 900×700 window and the flap shown. A non-empty `ignored` becomes
// the only entry of decoderIgnoreList, so ("default", false, "vp8dec") gives ["vp8dec"] with
// autoPlay false.
void write_preferences(const std::string& color_scheme, bool auto_play, const std::string& ignored = "") {
    zyr_test::write_file(preferences_file(),
                         R"({"version1": {"windowSize": {"width": 900, "height": 700}, "showFlap": true,
        "colorScheme": ")" + color_scheme +
                             R"(", "autoPlay": )" + (auto_play ? "true" : "false") + R"(, "decoderIgnoreList": [)" +
                             (ignored.empty() ? "" : "\"" + ignored + "\"") + "]}}");
}

std::string read_preferences() { return zyr_test::read_file(preferences_file()); }

// Asks the window to quit the way the menu does and waits for the saved file.
void quit(AppHarness& app) {
    app.send(msg::Quit{});
    ASSERT_TRUE(run_until([&] { return !gtk_widget_get_visible(GTK_WIDGET(app.window())); }, 30));
}

// The global style manager is where the app applies the chosen scheme, so it is read to see what
// is in effect.
AdwColorScheme running_scheme() { return adw_style_manager_get_color_scheme(adw_style_manager_get_default()); }

const ui::preferences::PreferencesComponentModel& dialog(const AppHarness& app) {
    return app.model().preferences_dialog();
}

class PreferencesWindowTest : public ::testing::Test {
protected:
    void SetUp() override { testing::init_app_tests(); }
    // The default style manager lasts for the whole process, so the scheme is reset after each
    // test; otherwise a forced light or dark scheme would carry over into the next one.
    void TearDown() override {
        adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_DEFAULT);
    }
};

// A stored dark scheme with auto play off must show as row 2 with the switch off, and must already
// force dark. Each row chosen must then reach the style manager, and row 1 comes last so that
// light is what gets saved.
TEST_F(PreferencesWindowTest, ChangesReachTheProgramAndTheFileAndSurviveReopening) {
    write_preferences("dark", false);
    AppHarness app;
    ASSERT_TRUE(app.wait_for_player());
    GtkWindow* window = dialog(app).window();
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(window)));
    app.activate("win.preferences");
    ASSERT_TRUE(run_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
    EXPECT_EQ(adw_combo_row_get_selected(dialog(app).color_scheme_row()), 2u);
    EXPECT_FALSE(gtk_switch_get_active(dialog(app).auto_play_switch()));
    EXPECT_EQ(running_scheme(), ADW_COLOR_SCHEME_FORCE_DARK);

    struct Case {
        unsigned row;
        AdwColorScheme running;
        const char* stored;
    };
    // Rows map 0 to default, 1 to force light and 2 to force dark; choosing row 1 again after row
    // 2 checks that switching back also applies.
    for (const Case& c :
         {Case{0, ADW_COLOR_SCHEME_DEFAULT, "default"}, Case{1, ADW_COLOR_SCHEME_FORCE_LIGHT, "light"},
          Case{2, ADW_COLOR_SCHEME_FORCE_DARK, "dark"}, Case{1, ADW_COLOR_SCHEME_FORCE_LIGHT, "light"}}) {
        SCOPED_TRACE(c.stored);
        adw_combo_row_set_selected(dialog(app).color_scheme_row(), c.row);
        ASSERT_TRUE(run_until([&] { return running_scheme() == c.running; }));
    }
    gtk_switch_set_active(dialog(app).auto_play_switch(), TRUE);
    // The app's own preferences must follow the switch, not just the widget.
    ASSERT_TRUE(run_until([&] { return app.model().preferences().autoPlay; }));

    gtk_window_close(window);
    ASSERT_TRUE(run_until([&] { return !gtk_widget_get_visible(GTK_WIDGET(window)); }));
    app.activate("win.preferences");
    ASSERT_TRUE(run_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
    // Closing only hides the window, so the reopened dialog is the same object and shows the
    // values chosen before.
    EXPECT_EQ(dialog(app).window(), window) << "reopening builds a new dialog";
    EXPECT_EQ(adw_combo_row_get_selected(dialog(app).color_scheme_row()), 1u);
    EXPECT_TRUE(gtk_switch_get_active(dialog(app).auto_play_switch()));

    quit(app);
    // The saved file uses the written form with ": " after each key, so these substrings match its
    // exact formatting.
    const std::string stored = read_preferences();
    EXPECT_NE(stored.find(R"("colorScheme": "light")"), std::string::npos) << stored;
    EXPECT_NE(stored.find(R"("autoPlay": true)"), std::string::npos) << stored;
}

// A small VP8 file: two decoders here, vp8dec (primary) and avdec_vp8 (marginal).
fs::path vp8_file() {
    // 250 frames at 25 fps is ten seconds, long enough for the file to still be playing when the
    // pipeline is dumped.
    return zyr_test::media::generated("vp8.webm",
                                      "videotestsrc num-buffers=250 ! video/x-raw,width=160,height=120,framerate=25/1 "
                                      "! vp8enc deadline=1 ! webmmux ! filesink location={out}");
}

// Gives decoders.size() when the name is absent; each caller asserts it is below the size before
// indexing.
std::size_t index_of(const std::vector<DecoderEntry>& decoders, const std::string& name) {
    const auto at =
        std::find_if(decoders.begin(), decoders.end(), [&](const DecoderEntry& e) { return e.name == name; });
    return static_cast<std::size_t>(at - decoders.begin());
}

// Gives 0 both for an unknown factory and for one ranked zero, so the skip checks treat a decoder
// that is switched off as missing. The feature found is unreffed after its rank is read.
guint registry_rank(const char* name) {
    GstPluginFeature* feature = gst_registry_find_feature(gst_registry_get(), name, GST_TYPE_ELEMENT_FACTORY);
    if (!feature) return 0;
    const guint rank = gst_plugin_feature_get_rank(feature);
    gst_object_unref(feature);
    return rank;
}

void set_registry_rank(const char* name, guint rank) {
    GstPluginFeature* feature = gst_registry_find_feature(gst_registry_get(), name, GST_TYPE_ELEMENT_FACTORY);
    ASSERT_NE(feature, nullptr);
    gst_plugin_feature_set_rank(feature, rank);
    gst_object_unref(feature);
}

// Collects the .dot files in GStreamer's dump directory; the set is empty when the variable is
// unset or does not name a directory, and then play_and_dump's wait for a new dump fails.
std::set<fs::path> dot_files() {
    std::set<fs::path> files;
    const char* dir = g_getenv("GST_DEBUG_DUMP_DOT_DIR");
    if (!dir || !fs::is_directory(dir)) return files;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".dot") files.insert(entry.path());
    return files;
}

// Starts the playlist's file, waits until it plays, dumps the pipeline with the
// window's action and returns the new dump.
std::string play_and_dump(AppHarness& app) {
    app.activate("win.toggle-play-pause");
    EXPECT_TRUE(run_until([&] { return app.model().state() == AppState::Playing; }, 30));
    // The set is taken before the dump, so the new file is found as the one not in it.
    const std::set<fs::path> before = dot_files();
    app.activate("win.dump-pipeline");
    std::string dump;
    EXPECT_TRUE(run_until(
        [&] {
            for (const fs::path& file : dot_files())
                if (!before.count(file)) {
                    dump = zyr_test::read_file(file);
                    // The file is written in one go, but may be seen before the end.
                    if (dump.rfind('}') != std::string::npos) return true;
                }
            return false;
        },
        30));
    // Stops so that the next call starts playback again with the same toggle action.
    app.activate("win.stop");
    EXPECT_TRUE(run_until([&] { return app.model().state() == AppState::Stopped; }, 30));
    return dump;
}

// Whether the dump holds an element made by `factory`: elements are named
// after their factory with a counter, and the dump turns '-' into '_'.
bool uses(const std::string& dump, const std::string& factory) {
    // The "cluster_" prefix keeps "vp8dec" from matching inside "avdec_vp8"; the optional '_'
    // matches both a counter joined directly, as in vp8dec0, and one joined by '-', which the dump
    // writes as '_'.
    return std::regex_search(dump, std::regex("cluster_" + factory + "_?[0-9]+_0x"));
}

// The error page counts as shown only while it is the stack's visible child.
bool shows_error_page(const AppHarness& app) {
    return gtk_stack_get_visible_child(app.model().widgets().main_stack.get()) ==
           GTK_WIDGET(app.model().widgets().error_page.get());
}

// Switching the decoder off changes the process-wide registry, so vp8dec's rank is read first and
// set back at the end for later tests in this process. The log is captured so the player rebuild
// can be waited on.
TEST_F(PreferencesWindowTest, SwitchingTheFirstVp8DecoderOffPlaysWithTheOtherAndIsSaved) {
    if (!registry_rank("vp8dec") || !registry_rank("avdec_vp8")) GTEST_SKIP() << "needs vp8dec and avdec_vp8";
    const guint vp8dec_rank = registry_rank("vp8dec");
    auto& log = zyr_test::CapturedLog::install();
    write_preferences("default", false);
    {
        AppHarness app;
        ASSERT_TRUE(app.wait_for_player());
        app.send(msg::FileChooserAccept{{vp8_file()}});
        const std::string first = play_and_dump(app);
        EXPECT_TRUE(uses(first, "vp8dec")) << first;

        app.activate("win.preferences");
        const std::size_t at = index_of(app.model().decoders(), "vp8dec");
        ASSERT_LT(at, app.model().decoders().size());
        // Earlier records are dropped so the count below only sees what this switch logged.
        log.take();
        gtk_switch_set_active(dialog(app).decoders().switches()[at].get(), FALSE);
        ASSERT_TRUE(run_until([&] { return registry_rank("vp8dec") == 0; }));
        // The player is rebuilt once the stop it asked for has come.
        ASSERT_TRUE(run_until([&] { return !log.matching("rendering for playback view").empty(); }));
        EXPECT_EQ(log.matching("Encoder enabled: vp8dec = Rank(0)").size(), 1u);
        gtk_window_close(dialog(app).window());
        const std::string dump = play_and_dump(app);
        EXPECT_TRUE(uses(dump, "avdec_vp8")) << dump;
        EXPECT_FALSE(uses(dump, "vp8dec"));
        quit(app);
    }
    // The decoder must be saved as the first entry of the ignore list, indented six spaces on its
    // own line.
    EXPECT_NE(read_preferences().find(R"("decoderIgnoreList": [)"
                                      "\n"
                                      R"(      "vp8dec")"),
              std::string::npos)
        << read_preferences();
    set_registry_rank("vp8dec", vp8dec_rank);
}

// The start after the one above, in a process of its own as the program's next run is.
TEST_F(PreferencesWindowTest, NextStartListsTheDecoderOffAtRankZeroAndSwitchingItOnUsesItAgain) {
    // Starts with vp8dec in the ignore list. The model must keep the rank read before start for
    // display, while the registry holds 0 and the switch shows off.
    if (!registry_rank("vp8dec") || !registry_rank("avdec_vp8")) GTEST_SKIP() << "needs vp8dec and avdec_vp8";
    const guint vp8dec_rank = registry_rank("vp8dec");
    write_preferences("default", false, "vp8dec");
    AppHarness app;
    ASSERT_TRUE(app.wait_for_player());
    const std::size_t at = index_of(app.model().decoders(), "vp8dec");
    ASSERT_LT(at, app.model().decoders().size());
    EXPECT_EQ(app.model().decoders()[at].rank, static_cast<int32_t>(vp8dec_rank));
    EXPECT_FALSE(app.model().decoders()[at].enabled);
    EXPECT_FALSE(gtk_switch_get_active(dialog(app).decoders().switches()[at].get()));
    EXPECT_EQ(registry_rank("vp8dec"), 0u);
    app.send(msg::FileChooserAccept{{vp8_file()}});
    EXPECT_TRUE(uses(play_and_dump(app), "avdec_vp8"));

    app.activate("win.preferences");
    gtk_switch_set_active(dialog(app).decoders().switches()[at].get(), TRUE);
    // Switching it on must restore exactly the rank the registry had before the app started.
    ASSERT_TRUE(run_until([&] { return registry_rank("vp8dec") == vp8dec_rank; }));
    gtk_window_close(dialog(app).window());
    const std::string dump = play_and_dump(app);
    EXPECT_TRUE(uses(dump, "vp8dec")) << dump;
    quit(app);
    // After quitting, "vp8dec" must appear nowhere in the saved file.
    EXPECT_EQ(read_preferences().find("vp8dec"), std::string::npos) << read_preferences();
}

// A player that cannot be rebuilt after a decoder change shows why, and the
// next file the user opens builds it again and plays.
TEST_F(PreferencesWindowTest, FailedPlayerRebuildShowsTheErrorAndTheNextFilePlays) {
    // Removing gtk4paintablesink from the registry during playback makes the rebuild after the
    // decoder switch fail. The feature is added back right after the wait and before any assertion
    // on it.
    if (!registry_rank("vp8dec")) GTEST_SKIP() << "needs vp8dec";
    const guint vp8dec_rank = registry_rank("vp8dec");
    write_preferences("default", false);
    AppHarness app;
    ASSERT_TRUE(app.wait_for_player());
    app.send(msg::FileChooserAccept{{vp8_file()}});
    app.activate("win.toggle-play-pause");
    ASSERT_TRUE(run_until([&] { return app.model().state() == AppState::Playing; }, 30));

    GstRegistry* registry = gst_registry_get();
    GstPluginFeature* sink = gst_registry_find_feature(registry, "gtk4paintablesink", GST_TYPE_ELEMENT_FACTORY);
    ASSERT_NE(sink, nullptr);
    gst_registry_remove_feature(registry, sink);
    const std::size_t at = index_of(app.model().decoders(), "vp8dec");
    ASSERT_LT(at, app.model().decoders().size());
    gtk_switch_set_active(dialog(app).decoders().switches()[at].get(), FALSE);
    const bool shown = run_until([&] { return shows_error_page(app); }, 30);
    gst_registry_add_feature(registry, sink);  // takes the reference find_feature gave
    ASSERT_TRUE(shown);
    // The page's description must name the element that could not be found.
    const char* description = adw_status_page_get_description(app.model().widgets().error_page.get());
    EXPECT_NE(std::string(description ? description : "").find("gtk4paintablesink"), std::string::npos) << description;

    // With the sink back, the toggle action builds the player again and plays, and the error page
    // must give way.
    app.activate("win.toggle-play-pause");
    EXPECT_TRUE(run_until([&] { return app.model().state() == AppState::Playing; }, 30));
    EXPECT_FALSE(shows_error_page(app)) << "the error page stays over the playing file";
    set_registry_rank("vp8dec", vp8dec_rank);
}

}  // namespace
}  // namespace zyr_player::app
