/*
 * Tests the XDG directory rules through a lookup table instead of the real environment, the
 * white-space handling of the project directory name, and the once-only setup of the about data.
 * The death tests run their statements in child processes, so the init calls made there leave this
 * process uninitialised.
 */
#include "zyr-base/src/about.h"

#include <gtest/gtest.h>

#include <map>

#include "zyr-base/src/misc.h"
#include "zyr_version.h"

namespace {

using zyr_base::about::About;

// The app name holds a space, so every expected path below ends in the joined, lower-case form.
const About kAbout{"com", "Velmora", "ZYR Player", "zyr_player", ZYR_VERSION};

struct XdgCase {
    const char* name;
    std::map<std::string, std::string> env;
    const char* cache;
    const char* config;
    const char* data;
};

class ProjectDirs : public testing::TestWithParam<XdgCase> {};

TEST_P(ProjectDirs, FollowTheBaseDirectoryRules) {
    const auto& param = GetParam();
    // A name missing from the case's map reads as unset, just as an unset variable does through
    // process_env.
    auto lookup = [&](const char* name) -> std::optional<std::string> {
        auto it = param.env.find(name);
        if (it == param.env.end()) return std::nullopt;
        return it->second;
    };
    auto dirs = zyr_base::misc::project_dirs(kAbout, lookup);
    ASSERT_TRUE(dirs);
    EXPECT_EQ(dirs->cache_dir, param.cache);
    EXPECT_EQ(dirs->config_dir, param.config);
    EXPECT_EQ(dirs->data_dir, param.data);
    EXPECT_EQ(dirs->data_local_dir, dirs->data_dir);
}

// Every case sets HOME, so only the XDG variables vary; relative and empty values both give the
// HOME-based defaults.
INSTANTIATE_TEST_SUITE_P(
    Xdg, ProjectDirs,
    testing::Values(
        XdgCase{"unset",
                {{"HOME", "/home/u"}},
                "/home/u/.cache/zyrplayer",
                "/home/u/.config/zyrplayer",
                "/home/u/.local/share/zyrplayer"},
        XdgCase{"absolute",
                {{"HOME", "/home/u"}, {"XDG_CACHE_HOME", "/c"}, {"XDG_CONFIG_HOME", "/k"}, {"XDG_DATA_HOME", "/d"}},
                "/c/zyrplayer",
                "/k/zyrplayer",
                "/d/zyrplayer"},
        XdgCase{"relative_is_ignored",
                {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "rel/config"}, {"XDG_DATA_HOME", "./d"}},
                "/home/u/.cache/zyrplayer",
                "/home/u/.config/zyrplayer",
                "/home/u/.local/share/zyrplayer"},
        XdgCase{"empty_is_ignored",
                {{"HOME", "/home/u"}, {"XDG_CACHE_HOME", ""}},
                "/home/u/.cache/zyrplayer",
                "/home/u/.config/zyrplayer",
                "/home/u/.local/share/zyrplayer"}),
    [](const auto& info) { return std::string(info.param.name); });

// The real home depends on the machine, so only the shape is checked: absolute, under ".config",
// ending in the project name.
TEST(ProjectDirs, EmptyHomeFallsBackToThePasswordDatabase) {
    auto dirs = zyr_base::misc::project_dirs(kAbout, [](const char* name) -> std::optional<std::string> {
        if (std::string(name) == "HOME") return "";
        return std::nullopt;
    });
    ASSERT_TRUE(dirs);
    EXPECT_TRUE(dirs->config_dir.is_absolute());
    EXPECT_EQ(dirs->config_dir.filename(), "zyrplayer");
    EXPECT_EQ(dirs->config_dir.parent_path().filename(), ".config");
}

TEST(ProjectDirName, WhiteSpaceIsDropped) {
    EXPECT_EQ(zyr_base::misc::project_dir_name("ZYR Player"), "zyrplayer");
    EXPECT_EQ(zyr_base::misc::project_dir_name("ZYR   \tPlayer"), "zyrplayer");
}

// Both readers stop the process when about::init has not run.
TEST(AboutDeathTest, ReadingBeforeInitStops) {
    EXPECT_DEATH(zyr_base::about::get(), "Initialize first");
    EXPECT_DEATH(zyr_base::about::get_project_dirs(), "Initialize first");
}

// The message shows the fields of the rejected second call, with app_name "Other", not the ones
// already stored.
TEST(AboutDeathTest, SecondInitStops) {
    EXPECT_DEATH(
        {
            zyr_base::about::init("com", "Velmora", "ZYR Player", "zyr_player", ZYR_VERSION);
            zyr_base::about::init("com", "Velmora", "Other", "zyr_player", ZYR_VERSION);
        },
        "Already initialized: About \\{ qualifier: \"com\", organization: \"Velmora\", app_name: \"Other\", "
        "binary_name: \"zyr_player\", version: \"3.2.0\" \\}");
}

}  // namespace
