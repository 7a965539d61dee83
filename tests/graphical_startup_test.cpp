// The graphical part of the start: the real binary with and without a display,
// the renderer it draws with, and the program's own resource bundle.
#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "src/app/about.h"
#include "src/resources/resources.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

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

// The one line the program logs about its renderer, from its start until the
// line is complete; the program is stopped there.
std::string renderer_line(const zyr_test::XdgHome& home,
                          const std::map<std::string, std::optional<std::string>>& overrides) {
    std::vector<std::string> argv = {zyr_test::binary_path().string()};
    std::vector<std::string> env = home.env(overrides);
    auto argv_p = zyr_test::c_strings(argv);
    auto env_p = zyr_test::c_strings(env);
    GPid pid = 0;
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, argv_p.data(), env_p.data(),
                       GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL), nullptr, nullptr, &pid,
                       &error)) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return {};
    }
    const std::string target = "INFO [zyr_player::renderer_choice] ";
    const std::string from_target = zyr_test::read_until_then_kill(
        pid,
        [&] {
            const std::string log = newest_log(home);
            const auto at = log.find(target);
            return at == std::string::npos ? std::string() : log.substr(at + target.size());
        },
        "\n");
    return from_target.substr(0, from_target.find('\n'));
}

struct RendererCase {
    const char* name;
    std::map<std::string, std::optional<std::string>> env;
    std::vector<std::string> parts;  // of the logged line, in order
};

// This machine's display (Xvfb) has GL only through Mesa's software
// rasteriser. The cases share one cache, so that only the first start builds
// the GStreamer registry.
TEST(GraphicalStart, ChoosesCairoOnlyOnSoftwareGlWhenTheUserChoseNoRenderer) {
    const RendererCase cases[] = {
        {"software GL",
         {{"GSK_RENDERER", std::nullopt}},
         {"GL renderer \"llvmpipe", "\" runs in software: drawing with cairo"}},
        {"an empty choice is none",
         {{"GSK_RENDERER", ""}},
         {"GL renderer \"llvmpipe", "\" runs in software: drawing with cairo"}},
        {"the user's choice", {{"GSK_RENDERER", "gl"}}, {"Renderer chosen by GSK_RENDERER: gl"}},
        {"no GL at all",
         {{"GSK_RENDERER", std::nullopt}, {"GDK_DEBUG", "gl-disable"}},
         {"No GL on this display (", "): GTK draws with cairo"}},
    };
    zyr_test::TempDir cache;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zyr_test::XdgHome home;
        auto overrides = c.env;
        overrides["XDG_CACHE_HOME"] = cache.path().string();
        const std::string line = renderer_line(home, overrides);
        ASSERT_FALSE(line.empty()) << newest_log(home);
        std::size_t at = 0;
        for (const auto& part : c.parts) {
            at = line.find(part, at);
            ASSERT_NE(at, std::string::npos) << "\"" << part << "\" in: " << line;
            at += part.size();
        }
    }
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
