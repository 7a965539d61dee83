// Start-up of the UI package under a real display: texts, GTK, libadwaita and
// the symbolic icons found by name.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

#include "tests/support/gtk_init.h"
#include "zyr-tessel-components/src/init.h"
#include "zyr-tessel-components/src/localization.h"

namespace {

namespace l10n = zyr_tessel_components::localization;

// The package's start-up on the test run's display, opened first through the
// helper that tries again while the shared X server refuses a new connection.
bool init_on_display() {
    zyr_test::init_gtk();
    return zyr_tessel_components::init().ok();
}

TEST(Init, SecondCallSucceedsAndKeepsTheLoader) {
    ASSERT_TRUE(init_on_display());
    const auto* loader = &l10n::domain().loader();
    ASSERT_TRUE(init_on_display());
    EXPECT_EQ(&l10n::domain().loader(), loader);
}

// main() asks for German; the package has English texts only.
TEST(Init, TextsAreEnglishOnAGermanDesktop) {
    ASSERT_TRUE(init_on_display());
    EXPECT_EQ(l10n::domain().loader().languages(), std::vector<std::string>{"en"});
    EXPECT_EQ(l10n::tr("third-party-licenses"), "Third party licenses");
    EXPECT_EQ(l10n::tr("third-party-licenses", "not-found"), "No licenses found from third party vendors");
    EXPECT_EQ(l10n::tr("third-party-licenses", "not-found-desc"),
              "The directory containing the third party licenses cannot be found in the installation");
}

TEST(Init, WithoutADisplayGtkFails) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            auto status = zyr_tessel_components::init();
            fprintf(stderr, "%s\n", status.ok() ? "ok" : status.error().joined().c_str());
            std::exit(status.ok() ? 0 : 3);
        },
        ::testing::ExitedWithCode(3), "Failed to initialize GTK");
}

class Icon : public ::testing::TestWithParam<const char*> {};

TEST_P(Icon, IsFoundByNameInTheBundle) {
    ASSERT_TRUE(init_on_display());
    GtkIconTheme* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
    // Widgets look icons up as symbolic ones (the theme's icon style).
    GtkIconPaintable* icon =
        gtk_icon_theme_lookup_icon(theme, GetParam(), nullptr, 16, 1, GTK_TEXT_DIR_LTR, GTK_ICON_LOOKUP_FORCE_SYMBOLIC);
    ASSERT_NE(icon, nullptr);
    GFile* file = gtk_icon_paintable_get_file(icon);
    ASSERT_NE(file, nullptr) << GetParam() << " fell back to the theme's missing-image icon";
    char* uri = g_file_get_uri(file);
    const std::string bundled = std::string("resource:///com/velmora/zyr_tessel_components/icons/scalable/actions/") +
                                GetParam() + "-symbolic.svg";
    // An icon theme comes before added resource paths: where the desktop's
    // theme has a symbolic icon of the same name (a trash can), it shows that.
    if (std::string(GetParam()) == "user-trash" && bundled != uri)
        EXPECT_NE(std::string(uri).find("user-trash-symbolic"), std::string::npos) << uri;
    else
        EXPECT_EQ(std::string(uri), bundled);
    EXPECT_TRUE(gtk_icon_paintable_is_symbolic(icon));
    g_free(uri);
    g_object_unref(file);
    g_object_unref(icon);
}

INSTANTIATE_TEST_SUITE_P(All, Icon,
                         ::testing::Values("arrow-clockwise-regular", "arrow-next-filled", "arrow-previous-filled",
                                           "arrow-repeat-all-filled", "arrow-repeat-all-off-filled",
                                           "arrow-step-in-left-filled", "arrow-step-in-right-filled",
                                           "check-round-outline", "copy", "cut", "dock-left", "left-large", "menu",
                                           "pause-large", "play-large", "playback-error", "plus", "right-large",
                                           "save-regular", "small-x", "step-over", "stop-large", "user-trash",
                                           "video-clip-multiple-regular", "warning"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

// An image in a shown window draws the bundle's play triangle: its left edge
// is covered at mid height, its top right corner is empty.
TEST(Init, PlayLargeImageShowsTheBundlesIcon) {
    ASSERT_TRUE(init_on_display());
    GtkWidget* image = gtk_image_new_from_icon_name("play-large");
    gtk_image_set_pixel_size(GTK_IMAGE(image), 32);
    GtkWidget* window = gtk_window_new();
    gtk_window_set_child(GTK_WINDOW(window), image);
    gtk_window_present(GTK_WINDOW(window));
    const gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    while ((!gtk_widget_get_mapped(image) || gtk_widget_get_width(image) < 32) && g_get_monotonic_time() < deadline)
        g_main_context_iteration(nullptr, FALSE);
    ASSERT_TRUE(gtk_widget_get_mapped(image));
    ASSERT_GE(gtk_widget_get_width(image), 32);

    GdkPaintable* paintable = gtk_widget_paintable_new(image);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, 32, 32);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    ASSERT_NE(node, nullptr);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32);
    cairo_t* cr = cairo_create(surface);
    gsk_render_node_draw(node, cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    auto alpha = [&](int x, int y) {
        const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        return row[4 * x + 3];
    };
    EXPECT_GT(alpha(9, 16), 200);
    EXPECT_EQ(alpha(29, 3), 0);
    cairo_surface_destroy(surface);
    gsk_render_node_unref(node);
    g_object_unref(paintable);
    gtk_window_destroy(GTK_WINDOW(window));
}

}  // namespace

int main(int argc, char** argv) {
    // A German desktop: the package must stay English.
    setenv("LANGUAGE", "de_DE:de", 1);
    setenv("LANG", "de_DE.UTF-8", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
