// The graphical part of the start: the real binary with and without a display,
// and the program's own resource bundle.
#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <string>
#include <vector>

#include "src/app/about.h"
#include "src/resources/resources.h"
#include "tests/support/program.h"

namespace {

namespace fs = std::filesystem;

// The newest log of the runs in `home`, or "" while there is none.
std::string newest_log(const zyr_test::XdgHome& home) {
    const fs::path link = home.data_dir() / "log" / "zyr_player.log";
    std::error_code ec;
    if (!fs::exists(link, ec)) return {};
    return zyr_test::read_file(link);
}

TEST(GraphicalStart, WithoutADisplayTakesTheErrorExit) {
    zyr_test::XdgHome home;
    auto result = zyr_test::run({zyr_test::binary_path().string()},
                                home.env({{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}}));
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("ERROR [zyr_player] Failed to initialize GTK"), std::string::npos) << result.err;
    bool reported = false;
    for (const auto& run : fs::directory_iterator(home.data_dir() / "proc"))
        reported |=
            zyr_test::read_file(run.path() / "exit_report.txt").find("Failed to initialize GTK") != std::string::npos;
    EXPECT_TRUE(reported);
}

// Started with a display, GStreamer uses the per-user registry file by the
// time the URIs are logged.
TEST(GraphicalStart, WithADisplayPreparesGStreamerBeforeTheWindow) {
    zyr_test::XdgHome home;
    std::vector<std::string> argv = {zyr_test::binary_path().string(), "file:///media/clip%20one.mkv"};
    std::vector<std::string> env = home.env();
    auto argv_p = zyr_test::c_strings(argv);
    auto env_p = zyr_test::c_strings(env);
    GPid pid = 0;
    GError* error = nullptr;
    ASSERT_TRUE(g_spawn_async(nullptr, argv_p.data(), env_p.data(),
                              GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL), nullptr, nullptr,
                              &pid, &error))
        << (error ? error->message : "");

    // The URIs are logged once GStreamer is set up; the run is stopped there.
    const std::string log = zyr_test::read_until_then_kill(
        pid, [&] { return newest_log(home); }, "Files to open: ");

    const fs::path registry = home.cache_dir() / "registry.bin";
    EXPECT_NE(log.find("INFO [zyr_player_components::gst_helpers] Use registry file: " + registry.string()),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("DEBUG [zyr_player] Files to open: [\"file:///media/clip%20one.mkv\"]"), std::string::npos)
        << log;
    EXPECT_TRUE(fs::exists(registry));
}

TEST(ApplicationIcon, IsFoundByTheApplicationId) {
    ASSERT_TRUE(gtk_init_check());
    zyr_player::resources::register_resources();
    const std::string path = std::string(zyr_player::resources::kIconResourcePath) + "/scalable/apps/" +
                             zyr_player::app::kApplicationId + ".svg";
    GBytes* svg = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    ASSERT_NE(svg, nullptr) << path;
    g_bytes_unref(svg);

    GtkIconTheme* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
    gtk_icon_theme_add_resource_path(theme, zyr_player::resources::kIconResourcePath);
    GtkIconPaintable* icon = gtk_icon_theme_lookup_icon(theme, zyr_player::app::kApplicationId, nullptr, 48, 1,
                                                        GTK_TEXT_DIR_LTR, GtkIconLookupFlags(0));
    GFile* file = gtk_icon_paintable_get_file(icon);
    ASSERT_NE(file, nullptr);
    char* uri = g_file_get_uri(file);
    EXPECT_EQ(std::string(uri), "resource://" + path);
    g_free(uri);
    g_object_unref(file);
    g_object_unref(icon);
}

}  // namespace
