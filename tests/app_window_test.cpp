// The main window built for real under Xvfb: its widget tree, its icons, its
// start-up preferences and a picture of it.
#include <adwaita.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/component/application.h"
#include "src/app/about.h"
#include "src/app/app.h"
#include "src/app/media_types.h"
#include "src/localization/localization.h"
#include "tests/support/gtk_init.h"
#include "tests/support/process_home.h"
#include "tests/support/widget_tree.h"
#include "zyr-base/src/about.h"
#include "zyr-investigator/src/misc.h"
#include "zyr-tessel-components/src/init.h"
#include "zyr_version.h"

namespace zyr_player::app {
namespace {

namespace fs = std::filesystem;

using zyr_test::process_home;

fs::path preferences_file() { return process_home() / "config" / "zyrplayer" / "zyr_player.json"; }

// The window as GTK would draw it now; none while it has nothing to draw yet,
// which on a loaded machine can outlast its first size.
GskRenderNode* render_node(GtkWindow* window) {
    auto paintable = Ref<GdkPaintable>::take(gtk_widget_paintable_new(GTK_WIDGET(window)));
    GtkSnapshot* snapshot = gtk_snapshot_new();
    // The snapshot is taken at the window's current size. gtk_snapshot_free_to_node gives null
    // when nothing was recorded, which is how callers tell "not drawable yet".
    gdk_paintable_snapshot(paintable.get(), snapshot, gtk_widget_get_width(GTK_WIDGET(window)),
                           gtk_widget_get_height(GTK_WIDGET(window)));
    // This frees the snapshot. The caller owns the returned node, if any, and must unref it.
    return gtk_snapshot_free_to_node(snapshot);
}

// run_window uses this as a readiness probe. It only needs to know that a node exists, so it drops
// the node straight away.
bool draws_something(GtkWindow* window) {
    GskRenderNode* node = render_node(window);
    if (node) gsk_render_node_unref(node);
    return node != nullptr;
}

class AppWindowTest : public ::testing::Test {
protected:
    // Each suite setup step feeds the next one. The process home comes first, so the project
    // directories and the preferences file resolve under it. The about data is set before the
    // report package reads its data directory from it. GStreamer is initialised for the decoder
    // registry and the media type tests.
    static void SetUpTestSuite() {
        zyr_test::use_process_home();
        zyr_base::about::init("com", "Velmora", "ZYR Player", "zyr_player", ZYR_VERSION);
        localization::localization_loader();
        // The report dialogs of the window read the report package's texts.
        zyr_investigator::misc::init(zyr_base::about::get_project_dirs().data_local_dir);
        zyr_test::init_gtk();
        ASSERT_TRUE(zyr_tessel_components::init().ok());
        gst_init(nullptr, nullptr);
    }
    // Each test starts without stored preferences, so start-up uses the defaults unless the test
    // writes a file before run_window.
    void SetUp() override { fs::remove(preferences_file()); }

    // Runs the real application with App as root, calls `inspect` once the
    // window is mapped, then quits. Returns what the preferences file holds afterwards.
    void run_window(const std::function<void(GtkWindow*)>& inspect) {
        // There is no application id and the instance is non-unique, so each run_window call in
        // this process gets a fresh application of its own.
        auto application = Ref<AdwApplication>::take(adw_application_new(nullptr, G_APPLICATION_NON_UNIQUE));
        // The timeout reaches this stack struct through a raw pointer. Both of its removal paths
        // quit the application first, and that lets run_application below return.
        struct Watch {
            GApplication* app;
            std::function<void(GtkWindow*)> inspect;
            gint64 deadline;
            bool inspected = false;
        } watch{G_APPLICATION(application.get()), inspect, g_get_monotonic_time() + 30 * G_USEC_PER_SEC};
        // This polls every 50 ms on the main loop that run_application drives, until the window is
        // ready or the deadline passes.
        g_timeout_add(
            50,
            [](gpointer data) -> gboolean {
                auto* w = static_cast<Watch*>(data);
                GtkWindow* window = gtk_application_get_active_window(GTK_APPLICATION(w->app));
                // The checks are ordered so that a snapshot is only attempted on a mapped window
                // with a nonzero width. A window mapped under load may still produce no node, and
                // then it waits for the next tick.
                if (window && gtk_widget_get_mapped(GTK_WIDGET(window)) &&
                    gtk_widget_get_width(GTK_WIDGET(window)) > 0 && draws_something(window)) {
                    // inspect runs while the window is live. A failed ASSERT inside it returns
                    // only from the lambda, so inspected is still set and the application still
                    // quits.
                    w->inspect(window);
                    w->inspected = true;
                    g_application_quit(w->app);
                    return G_SOURCE_REMOVE;
                }
                // The deadline is 30 s after the start. If it passes without a ready window, the
                // application quits anyway with inspected still false, so the ASSERT after
                // run_application reports it.
                if (g_get_monotonic_time() > w->deadline) {
                    g_application_quit(w->app);
                    return G_SOURCE_REMOVE;
                }
                return G_SOURCE_CONTINUE;
            },
            &watch);
        platform::component::run_application<App>(application.get(), AppInit{{}, nullptr});
        ASSERT_TRUE(watch.inspected) << "the window was never shown";
    }
};

using zyr_test::find_widget;
// G_TYPE_CHECK_INSTANCE_TYPE also accepts subclasses of type, so this matches the first widget
// find_widget meets that is of that type or derives from it.
GtkWidget* find_type(GtkWidget* root, GType type) {
    return find_widget(root, [type](GtkWidget* w) { return G_TYPE_CHECK_INSTANCE_TYPE(w, type); });
}

// The icon the theme finds for `name` (image-missing when none).
std::string resolved_icon(GtkWidget* widget, const char* name) {
    // The lookup forces the symbolic variant at 16 px and scale 1. An icon the theme has therefore
    // comes back as name plus "-symbolic", which is what the icon loop below compares against.
    GtkIconTheme* theme = gtk_icon_theme_get_for_display(gtk_widget_get_display(widget));
    auto icon = Ref<GtkIconPaintable>::take(
        gtk_icon_theme_lookup_icon(theme, name, nullptr, 16, 1, GTK_TEXT_DIR_LTR, GTK_ICON_LOOKUP_FORCE_SYMBOLIC));
    const char* found = gtk_icon_paintable_get_icon_name(icon.get());
    // A null icon name becomes an empty string. That never equals the expected "-symbolic" name,
    // so the comparison fails instead of crashing.
    return found ? found : "";
}

void save_png(GtkWindow* window, const fs::path& path) {
    GskRenderNode* node = render_node(window);
    ASSERT_NE(node, nullptr);
    // The window's own renderer turns the node into a texture. With a null viewport, the node's
    // own bounds are used.
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window));
    auto texture = Ref<GdkTexture>::take(gsk_renderer_render_texture(renderer, node, nullptr));
    gsk_render_node_unref(node);
    ASSERT_TRUE(gdk_texture_save_to_png(texture.get(), path.c_str()));
}

TEST_F(AppWindowTest, ShowsHeaderBarSidePaneAndToolbarWithTheirIcons) {
    run_window([](GtkWindow* window) {
        GtkWidget* root = GTK_WIDGET(window);
        GtkWidget* header = find_type(root, ADW_TYPE_HEADER_BAR);
        ASSERT_NE(header, nullptr);
        GtkWidget* title = find_type(header, ADW_TYPE_WINDOW_TITLE);
        ASSERT_NE(title, nullptr);
        EXPECT_STREQ(adw_window_title_get_title(ADW_WINDOW_TITLE(title)), "ZYR Player");

        GtkWidget* toggle = find_type(header, GTK_TYPE_TOGGLE_BUTTON);
        ASSERT_NE(toggle, nullptr);
        // The first toggle button in the header is the side pane toggle. It starts active because
        // the default preferences reveal the flap.
        EXPECT_STREQ(gtk_button_get_icon_name(GTK_BUTTON(toggle)), "dock-left");
        EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(toggle)));
        EXPECT_EQ(gtk_widget_get_tooltip_text(toggle), std::string("Show/Hide playlist"));

        GtkWidget* flap = find_type(root, ADW_TYPE_FLAP);
        ASSERT_NE(flap, nullptr);
        EXPECT_TRUE(adw_flap_get_reveal_flap(ADW_FLAP(flap)));
        GtkWidget* side_pane = adw_flap_get_flap(ADW_FLAP(flap));
        ASSERT_NE(side_pane, nullptr) << "the playlist sits in the side pane";
        EXPECT_TRUE(gtk_widget_has_css_class(side_pane, "background"));

        GtkWidget* error_page = find_type(root, ADW_TYPE_STATUS_PAGE);
        ASSERT_NE(error_page, nullptr);
        EXPECT_STREQ(adw_status_page_get_title(ADW_STATUS_PAGE(error_page)), "He's dead, Jim!");
        // The error page's parent is the main stack. At start its visible child is the overlay of
        // the playback page, not the error page.
        GtkWidget* stack = gtk_widget_get_parent(error_page);
        ASSERT_TRUE(GTK_IS_STACK(stack));
        EXPECT_TRUE(GTK_IS_OVERLAY(gtk_stack_get_visible_child(GTK_STACK(stack))));

        GtkWidget* toolbar = find_widget(root, [](GtkWidget* w) { return gtk_widget_has_css_class(w, "toolbar"); });
        ASSERT_NE(toolbar, nullptr);
        struct Expected {
            const char* icon;
            const char* action;
            const char* tooltip;
        };
        const std::vector<Expected> buttons = {
            {"arrow-previous-filled", "win.prev-uri", "Previous file"},
            {"play-large", "win.toggle-play-pause", "Play/Pause"},
            {"step-over", "win.next-frame", "Jump to the next video frame"},
            {"arrow-next-filled", "win.next-uri", "Next file"},
            {"stop-large", "win.stop", "Stop"},
        };
        // The toolbar is checked strictly by child order: five buttons, the seek scale, the clock
        // labels, the volume button, then the cut toggle. Reordering the toolbar therefore fails
        // this test.
        GtkWidget* child = gtk_widget_get_first_child(toolbar);
        for (const auto& expected : buttons) {
            // This stops the inspection at the first missing or non-button child, because the next
            // lines would call button functions on it.
            ASSERT_TRUE(child && GTK_IS_BUTTON(child)) << expected.icon;
            EXPECT_STREQ(gtk_button_get_icon_name(GTK_BUTTON(child)), expected.icon);
            EXPECT_STREQ(gtk_actionable_get_action_name(GTK_ACTIONABLE(child)), expected.action);
            EXPECT_EQ(gtk_widget_get_tooltip_text(child), std::string(expected.tooltip));
            child = gtk_widget_get_next_sibling(child);
        }
        ASSERT_TRUE(GTK_IS_SCALE(child));
        // Nothing is loaded yet, so both the seek position and the upper bound of the range are
        // zero.
        EXPECT_EQ(gtk_range_get_value(GTK_RANGE(child)), 0.0);
        EXPECT_EQ(gtk_adjustment_get_upper(gtk_range_get_adjustment(GTK_RANGE(child))), 0.0);
        std::vector<std::string> labels;
        // This collects the run of labels after the scale: position, separator and duration. The
        // loop leaves child on the first widget that is not a label.
        for (child = gtk_widget_get_next_sibling(child); GTK_IS_LABEL(child);
             child = gtk_widget_get_next_sibling(child))
            labels.push_back(gtk_label_get_label(GTK_LABEL(child)));
        EXPECT_EQ(labels, (std::vector<std::string>{"<span font_desc=\"monospace\">0:00:00</span>", "/",
                                                    "<span font_desc=\"monospace\">0:00:00</span>"}));
        ASSERT_TRUE(GTK_IS_VOLUME_BUTTON(child));
        EXPECT_EQ(gtk_scale_button_get_value(GTK_SCALE_BUTTON(child)), 1.0);
        child = gtk_widget_get_next_sibling(child);
        ASSERT_TRUE(GTK_IS_TOGGLE_BUTTON(child));
        EXPECT_STREQ(gtk_button_get_icon_name(GTK_BUTTON(child)), "cut");

        // Every icon the window names comes from the UI package's icon set.
        for (const char* icon : {"dock-left", "menu", "arrow-previous-filled", "play-large", "pause-large", "step-over",
                                 "arrow-next-filled", "stop-large", "cut", "playback-error"})
            EXPECT_EQ(resolved_icon(root, icon), std::string(icon) + "-symbolic");

        // The about window waits hidden for its menu item.
        AdwAboutWindow* about = nullptr;
        // g_list_model_get_item returns a new reference, which is dropped at once. The toplevel
        // list still holds the window, so the pointer stays usable for the checks below. If
        // several about windows exist, the last one wins.
        GListModel* toplevels = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
            auto* w = static_cast<GtkWindow*>(g_list_model_get_item(toplevels, i));
            g_object_unref(w);
            if (ADW_IS_ABOUT_WINDOW(w)) about = ADW_ABOUT_WINDOW(w);
        }
        ASSERT_NE(about, nullptr);
        EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(about)));
        EXPECT_STREQ(adw_about_window_get_application_name(about), "ZYR Player");
        EXPECT_STREQ(adw_about_window_get_application_icon(about), kApplicationId);
        EXPECT_STREQ(adw_about_window_get_version(about), "3.2.0");
        EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(about)), window);
        EXPECT_TRUE(gtk_window_get_hide_on_close(GTK_WINDOW(about)));
        EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(about)));

        // ZYR_APP_SCREENSHOT chooses where the picture goes. Without it, the picture goes to
        // window.png in the process home.
        const char* out = std::getenv("ZYR_APP_SCREENSHOT");
        save_png(window, out ? fs::path(out) : process_home() / "window.png");
    });
}

TEST_F(AppWindowTest, UnreadablePreferencesFallBackToTheDefaults) {
    // Malformed JSON is written before start-up reads it. The window must still come up with the
    // default size of 1600 by 900 and with the flap revealed.
    zyr_test::write_file(preferences_file(), "{ not json");
    run_window([](GtkWindow* window) {
        int width = 0, height = 0;
        gtk_window_get_default_size(window, &width, &height);
        EXPECT_EQ(width, 1600);
        EXPECT_EQ(height, 900);
        GtkWidget* flap = find_type(GTK_WIDGET(window), ADW_TYPE_FLAP);
        EXPECT_TRUE(adw_flap_get_reveal_flap(ADW_FLAP(flap)));
    });
}

TEST_F(AppWindowTest, StoredPreferencesShapeTheWindowAndSwitchOffIgnoredDecoders) {
    // A decoder that exists and one that does not: the first loses its rank, the second is only logged.
    std::vector<DecoderEntry> decoders = video_decoders();
    ASSERT_FALSE(decoders.empty());
    const DecoderEntry first = decoders.front();
    // The raw string is split so that the real decoder's name sits in the ignore list next to a
    // name no factory has.
    zyr_test::write_file(preferences_file(), R"({"version1": {"windowSize": {"width": 900, "height": 700},
        "showFlap": false, "colorScheme": "dark", "autoPlay": false,
        "decoderIgnoreList": ["no_such_decoder", ")" +
                                                 first.name + R"("]}})");
    run_window([&](GtkWindow* window) {
        int width = 0, height = 0;
        gtk_window_get_default_size(window, &width, &height);
        EXPECT_EQ(width, 900);
        EXPECT_EQ(height, 700);
        GtkWidget* flap = find_type(GTK_WIDGET(window), ADW_TYPE_FLAP);
        EXPECT_FALSE(adw_flap_get_reveal_flap(ADW_FLAP(flap)));
        GtkWidget* toggle = find_type(GTK_WIDGET(window), GTK_TYPE_TOGGLE_BUTTON);
        EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(toggle)));
        // The dark scheme is forced on the default style manager. That manager is shared by the
        // whole process, so its setting outlives the window.
        EXPECT_EQ(adw_style_manager_get_color_scheme(adw_style_manager_get_default()), ADW_COLOR_SCHEME_FORCE_DARK);
    });
    // The check runs after the application has quit, so the ignore list stays applied after the
    // window is gone. gst_registry_find_feature returns a reference, which is released once the
    // rank is restored.
    GstPluginFeature* feature =
        gst_registry_find_feature(gst_registry_get(), first.name.c_str(), GST_TYPE_ELEMENT_FACTORY);
    ASSERT_NE(feature, nullptr);
    EXPECT_EQ(gst_plugin_feature_get_rank(feature), 0u);
    // The rank and the colour scheme are process-wide. Both are reset so that later tests in this
    // process see the registry and the style manager as they were.
    gst_plugin_feature_set_rank(feature, first.rank);
    gst_object_unref(feature);
    adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_DEFAULT);
}

// The expected entries depend on which demuxer plug-ins are installed. Only common formats are
// required, and the lists may hold more.
TEST_F(AppWindowTest, MediaFilterTakesTheUsualFilesOfTheInstalledDemuxers) {
    const MediaTypes types = supported_media_types();
    auto has = [](const std::vector<std::string>& list, const std::string& value) {
        return std::find(list.begin(), list.end(), value) != list.end();
    };
    for (const char* caps : {"video/quicktime", "video/x-matroska", "application/ogg"})
        EXPECT_TRUE(has(types.caps_names, caps)) << caps;
    for (const char* mime : {"video/quicktime", "video/mp4", "video/webm", "audio/ogg", "audio/mpeg"})
        EXPECT_TRUE(has(types.mime_types, mime)) << mime;
    for (const char* suffix : {"mp4", "m4a", "mov", "mkv", "webm", "ogg", "mp3", "flac"})
        EXPECT_TRUE(has(types.suffixes, suffix)) << suffix;
    // Only neighbouring entries are compared, so this catches adjacent duplicates but not repeats
    // further apart.
    for (std::size_t i = 1; i < types.caps_names.size(); ++i)
        EXPECT_NE(types.caps_names[i], types.caps_names[i - 1]) << "adjacent duplicates are removed";
}

TEST_F(AppWindowTest, TheAgreementBecomesMarkup) {
    auto markup = eula_markup();
    // On failure, the full error text of the result is printed.
    ASSERT_TRUE(markup.ok()) << markup.error().full();
    EXPECT_NE(markup->find("<span size=\"x-large\" weight=\"bold\">End-User License Agreement</span>"),
              std::string::npos);
    // Soft line breaks of the text stay line breaks.
    EXPECT_NE(markup->find("Velmora for the use of ZYR Player.\nBy installing"), std::string::npos);
}

// Fractions are dropped, so 5.9 shows as 0:00:05. 5025 s is 1×3600 + 23×60 + 45, giving 1:23:45. A
// negative time shows as zero. Hours do not wrap, so 360000 s gives 100:00:00.
TEST(ClockMarkupTest, ShowsWholeSecondsAsHoursMinutesSeconds) {
    const std::pair<double, const char*> cases[] = {
        {0.0, "0:00:00"}, {5.9, "0:00:05"}, {5025.0, "1:23:45"}, {-3.0, "0:00:00"}, {360000.0, "100:00:00"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(clock_markup(seconds), std::string("<span font_desc=\"monospace\">") + text + "</span>") << seconds;
}

}  // namespace
}  // namespace zyr_player::app
