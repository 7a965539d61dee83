// `cmake --install` of the build into a fresh prefix: the program and its
// licence data, nothing else, in the layout in which the installed program
// finds the data; its licences dialog then shows that data.
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/private_display.h"
#include "tests/support/program.h"
#include "tests/support/session_bus.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Polls `done` every 100 ms and returns true as soon as it holds; the deadline is only tested
// after a failed check, so `done` runs at least once even with a zero limit, and false means the
// limit ran out.
bool wait_for(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

// Gathers every entry below `dir` that is not a directory as a path relative to `dir`, such as
// "bin/zyr_player", so any extra file the install puts down makes the exact-set comparison fail.
std::set<std::string> files_below(const fs::path& dir) {
    std::set<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (!e.is_directory()) files.insert(fs::relative(e.path(), dir).string());
    return files;
}

TEST(Install, ProgramAndLicenceDataInTheLayoutTheProgramReads) {
    zyr_test::TempDir prefix;
    const zyr_test::ProgramResult installed = zyr_test::run(
        {ZYR_CMAKE, "--install", ZYR_BUILD_DIR, "--prefix", prefix.path().string()}, zyr_test::environment_with({}));
    // The install must succeed before the layout is checked; its output is printed only when it
    // fails.
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
    // Exactly two files: the program and one licence file, with nothing else installed.
    EXPECT_EQ(files_below(prefix.path()), (std::set<std::string>{"bin/zyr_player", "share/licenses/zyr_player.json"}));
    // The installed licence data must equal, byte for byte, the file in the build tree.
    EXPECT_EQ(zyr_test::read_file(prefix / "share" / "licenses" / "zyr_player.json"),
              zyr_test::read_file(fs::path(ZYR_BUILD_DIR) / "share" / "licenses" / "zyr_player.json"));

    // The installed program, without the variable that would point it elsewhere.
    zyr_test::SessionBus bus;
    zyr_test::XdgHome home;
    zyr_test::use_private_display();
    std::vector<std::string> argv = {(prefix / "bin" / "zyr_player").string()};
    std::vector<std::string> env =
        home.env({{"DBUS_SESSION_BUS_ADDRESS", bus.address()}, {"ZYR_THIRD_PARTY_LICENSES_PATH", std::nullopt}});
    auto argv_p = zyr_test::c_strings(argv);
    auto env_p = zyr_test::c_strings(env);
    GPid pid = 0;
    // Without reaping, `pid` stays valid, so the `kill` and `waitpid` below act on this child; its
    // output is thrown away.
    ASSERT_TRUE(
        g_spawn_async(nullptr, argv_p.data(), env_p.data(),
                      GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                      nullptr, nullptr, &pid, nullptr));
    // Only standard output is kept; the status of each call is ignored.
    const auto run = [](std::vector<std::string> argv, const std::vector<std::string>& env) {
        return zyr_test::run(argv, env, 20).out;
    };
    // Asked until the window is there to take it: the first start builds its plug-in registry.
    const bool shown = wait_for(
        [&] {
            // Activating the window action opens the dialog; whether the call worked is judged
            // only by the window search that follows.
            run({"gdbus", "call", "--session", "--dest", "com.velmora.ZyrPlayer", "--object-path",
                 "/com/velmora/ZyrPlayer/window/1", "--method", "org.gtk.Actions.Activate", "third-party-licenses",
                 "[]", "{}"},
                env);
            // Any visible window titled exactly "Third party licenses" ends the wait; the anchors
            // keep longer titles from matching.
            return !run({"xdotool", "search", "--onlyvisible", "--name", "^Third party licenses$"},
                        zyr_test::environment_with({}))
                        .empty();
        },
        120s);
    const fs::path log = home.data_dir() / "log" / "zyr_player.log";
    // The log is read before the program is killed and before the assertion, so a failure can
    // print it; it stays empty if none was written.
    const std::string text = fs::exists(log) ? zyr_test::read_file(log) : "";
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    ASSERT_TRUE(shown) << text;
    // `bin/..` is kept in the path, so the log must name the data as the program's own directory
    // followed by "../share/licenses".
    const std::string data = (prefix / "bin" / ".." / "share" / "licenses" / "zyr_player.json").string();
    EXPECT_NE(text.find("Add license file \"" + data + "\""), std::string::npos) << text;
    // Finding the file is not enough: loading it must also not have failed.
    EXPECT_EQ(text.find("Cannot load the third party licenses"), std::string::npos) << text;
}

}  // namespace
