// Runs that the user cannot open, lock, read or move, on the real binary: left
// by another user (a start under sudo with the user's data directory) or made
// unreadable. The program runs as user "nobody" in a home of that user, which
// root prepares: only root can leave a run there that belongs to someone else.
#include <glib.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/run_dir_support.h"
#include "tests/support/media.h"
#include "tests/support/private_display.h"
#include "tests/support/program.h"

namespace fs = std::filesystem;

namespace {

// Auto-play has handed the file from the command line to the player.
const char* const kPlaying = "App message: SwitchUri";

// The ids of the shown windows titled exactly `title` on the test's display.
std::vector<std::string> windows(const std::string& title) {
    // The title is anchored with ^ and $ because xdotool treats --name as a pattern, so a window
    // whose title only contains `title` is not counted.
    std::vector<std::string> argv = {"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"};
    auto argv_p = zyr_test::c_strings(argv);
    gchar* out = nullptr;
    // If the spawn fails, `out` stays null and the empty text yields no ids, which callers read as
    // "no such window yet".
    g_spawn_sync(nullptr, argv_p.data(), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL),
                 nullptr, nullptr, &out, nullptr, nullptr, nullptr);
    std::string text = out ? out : "";
    g_free(out);
    // xdotool prints one window id per line.
    return zyr_test::lines_of(text);
}

// Sets up an XDG home that root fills and then gives to nobody, and runs the binary there through
// setpriv. Files are made as root, so `hand_over` must come after every file the test writes.
class NobodysHome {
public:
    // `cache`: GStreamer's registry, built once for several homes; the caller hands it over.
    explicit NobodysHome(std::optional<fs::path> cache = std::nullopt) : cache_(std::move(cache)) {
        // Throws when the system has no user nobody or group nogroup, rather than running the
        // program as some other user.
        const passwd* user = ::getpwnam("nobody");
        const group* group = ::getgrnam("nogroup");
        if (!user || !group) throw std::runtime_error("no user nobody or group nogroup");
        uid_ = user->pw_uid;
        gid_ = group->gr_gid;
        fs::create_directories(home.data_dir());
        fs::create_directories(home.cache_dir());
        fs::copy_file(zyr_test::media::video(), video());
        // Started here, on the test's main thread, before any thread reads DISPLAY.
        (void)zyr_test::use_private_display();
    }

    fs::path proc() const { return home.data_dir() / "proc"; }
    fs::path failed() const { return home.data_dir() / "proc_failed"; }
    fs::path video() const { return home.root() / "clip.mkv"; }
    // The error_code overload keeps `exists` from throwing when the log directory cannot be read.
    // The result is empty when the program never got as far as making the log.
    std::string log() const {
        std::error_code ec;
        const fs::path link = home.data_dir() / "log" / "zyr_player.log";
        return fs::exists(link, ec) ? zyr_test::read_file(link) : std::string();
    }

    // Everything in the home becomes nobody's, except what `keep` names.
    void hand_over(const std::vector<fs::path>& keep = {}) {
        // The recursive iterator does not visit its starting directory, so the root is given on
        // its own.
        give(home.root());
        for (auto it = fs::recursive_directory_iterator(home.root()); it != fs::recursive_directory_iterator(); ++it) {
            if (std::find(keep.begin(), keep.end(), it->path()) != keep.end()) {
                // A kept directory is skipped with all its contents, so everything under it stays
                // root's.
                it.disable_recursion_pending();
                continue;
            }
            give(it->path());
        }
    }

    // Runs the program as nobody to its end.
    zyr_test::ProgramResult run(const std::vector<std::string>& args) const {
        std::vector<std::string> argv = as_nobody({zyr_test::binary_path().string()});
        argv.insert(argv.end(), args.begin(), args.end());
        // The graphical start below gets 180 instead of this 120, to leave room for its own waits.
        return zyr_test::run(argv, env(), 120);
    }

    // A graphical start as nobody on its own session bus, playing the video;
    // once it plays, it is quit as a desktop does. Prints "status=N" at the end.
    zyr_test::ProgramResult start_and_quit_once_playing() const {
        // $0, $1 and $2 are the binary, the video and the log. The script polls every 0.1 s, up to
        // 1200 times, for kPlaying, and stops early if the program has died. It then quits through
        // the action, allows up to 60 s more and falls back to kill -9. `wait` reports the
        // program's own exit code, so "status=0" appears only after a normal end.
        const std::string script =
            "\"$0\" \"$1\" & pid=$!\n"
            "for i in $(seq 1200); do\n"
            "  grep -qF '" +
            std::string(kPlaying) +
            "' \"$2\" 2>/dev/null && break\n"
            "  kill -0 $pid 2>/dev/null || break\n"
            "  sleep 0.1\n"
            "done\n"
            "gapplication action com.velmora.ZyrPlayer quit\n"
            "for i in $(seq 600); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
            "kill -9 $pid 2>/dev/null\n"
            "wait $pid\n"
            "echo \"status=$?\"\n";
        // dbus-run-session also runs as nobody. The gapplication quit can therefore reach only
        // this instance, on a bus of its own.
        const std::vector<std::string> argv =
            as_nobody({"dbus-run-session", "--", "bash", "-c", script, zyr_test::binary_path().string(),
                       video().string(), (home.data_dir() / "log" / "zyr_player.log").string()});
        return zyr_test::run(argv, env(), 180);
    }

    zyr_test::XdgHome home;

    // Makes `path` itself nobody's.
    void give(const fs::path& path) const {
        // lchown changes a symlink itself, such as the log link, and never the file it points to.
        // Changing the owner needs root, hence the throw.
        if (::lchown(path.c_str(), uid_, gid_) != 0) throw std::runtime_error("cannot hand " + path.string() + " over");
    }

private:
    static std::vector<std::string> as_nobody(std::vector<std::string> argv) {
        // --clear-groups drops root's supplementary groups, so nobody gets no access through a
        // group.
        argv.insert(argv.begin(), {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"});
        return argv;
    }
    std::vector<std::string> env() const {
        // The entries set to nullopt are the variables of the caller's own session: runtime dir, X
        // authority, bus and temp dir.
        std::map<std::string, std::optional<std::string>> extra = {{"DISPLAY", zyr_test::use_private_display()},
                                                                   {"WAYLAND_DISPLAY", std::nullopt},
                                                                   {"XDG_RUNTIME_DIR", std::nullopt},
                                                                   {"XAUTHORITY", std::nullopt},
                                                                   {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
                                                                   {"TMPDIR", std::nullopt}};
        // With a shared cache, several homes reuse one GStreamer registry instead of each building
        // its own.
        if (cache_) extra["XDG_CACHE_HOME"] = cache_->string();
        return home.env(extra);
    }

    std::optional<fs::path> cache_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

// lchown and setpriv to another user both need effective uid 0.
bool skip_without_root() { return ::geteuid() != 0; }

TEST(PassedOverRuns, DeadRunOfAnotherUserOrUnreadableIsLeftInPlaceWithAWarning) {
    if (skip_without_root()) GTEST_SKIP() << "only root can leave a run of another user in a home";
    struct Case {
        const char* name;
        bool foreign;  // else nobody's own, but unreadable
        // The start of the Warn record that names it, given the run's path.
        std::string (*warning)(const fs::path& run, const fs::path& failed);
    };
    const Case cases[] = {
        {"run of another user", true,
         [](const fs::path& run, const fs::path& failed) {
             // The foreign run is kept as root's, so moving it from nobody's proc into proc_failed
             // is refused with EACCES.
             return "WARN [zyr_investigator::proc_dir] Cannot move failed run data directory from '" + run.string() +
                    "' to '" + (failed / run.filename()).string() +
                    "'\n\nCaused by:\n    Permission denied (os error 13)";
         }},
        {"unreadable run", false,
         [](const fs::path& run, const fs::path&) {
             // nobody's own run with mode 000 fails earlier, when its lock file is opened.
             return "WARN [zyr_investigator::proc_dir] Cannot open lock file '" + (run / "run.lock").string() +
                    "'\n\nCaused by:\n    Permission denied (os error 13)";
         }},
    };
    zyr_test::TempDir cache;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NobodysHome home(cache.path());
        // This holds a log and a lock file and has no program running for it.
        const fs::path run = home.proc() / "2020-01-01_00_00_00";
        zyr_test::write_file(run / "zyr_player.log", "the dead run's log\n");
        zyr_test::write_file(run / "run.lock", "");
        // An earlier failed run, so proc_failed already exists and has content when the program
        // looks at it.
        zyr_test::write_file(home.failed() / "2020-01-01_00_00_01" / "exit_report.txt", "earlier\n");
        home.hand_over(c.foreign ? std::vector<fs::path>{run} : std::vector<fs::path>{});
        home.give(cache.path());
        // This is done after the hand-over, so the mode set here is the one nobody meets.
        if (!c.foreign) fs::permissions(run, fs::perms::none);
        const std::string warning = c.warning(run, home.failed());

        // A bare --version must succeed whatever lies in proc.
        auto version = home.run({"--version"});
        EXPECT_EQ(version.status, 0) << version.err;

        const fs::path archive = home.home.root() / "report.zip";
        auto exported = home.run({"--export-bug-report", archive.string()});
        EXPECT_EQ(exported.status, 0) << exported.err;
        // `find` matches the warning's opening, so text that follows it in the record does not
        // matter.
        EXPECT_NE(exported.err.find(warning), std::string::npos) << exported.err;
        EXPECT_TRUE(fs::exists(archive));

        auto started = home.start_and_quit_once_playing();
        EXPECT_NE(started.out.find("status=0"), std::string::npos) << started.out << started.err;
        const std::string log = home.log();
        EXPECT_NE(log.find(warning), std::string::npos) << log;
        EXPECT_NE(log.find(kPlaying), std::string::npos) << log;

        // The run must be untouched: its log is unchanged and nothing of its name reached
        // proc_failed.
        fs::permissions(run, fs::perms::owner_all);
        EXPECT_EQ(zyr_test::read_file(run / "zyr_player.log"), "the dead run's log\n");
        EXPECT_FALSE(fs::exists(home.failed() / run.filename()));
    }
}

TEST(PassedOverRuns, UnreadableFailedRunShowsTheProblemReportDialogThenPlays) {
    if (skip_without_root()) GTEST_SKIP() << "runs the program as another user";
    NobodysHome home;
    // A failed run with a panic file, which the problem report dialog is built from. With mode
    // 000, the run's directory cannot be listed.
    const fs::path run = home.failed() / "2020-01-01_00_00_00";
    zyr_test::write_file(run / "2020-01-01T00:00:00Z.panic", "Thread 'main' panicked at 'boom': main.cpp:1:1\n");
    home.hand_over();
    fs::permissions(run, fs::perms::none);

    zyr_test::ProgramResult started;
    // The start blocks until the program ends, so it runs on a thread while this thread drives the
    // dialog.
    std::thread program([&] { started = home.start_and_quit_once_playing(); });
    // Escape closes the dialog; typed again while the window may not take keys yet.
    const auto dialog_closed = [&] {
        return home.log().find("App message: ProblemReportDialogClosed") != std::string::npos;
    };
    bool shown = false, closed = false;
    zyr_test::wait_until(
        [&] {
            // Once the dialog has been seen, the close is checked first, so Escape is not sent to
            // a dialog that is already gone.
            if (shown && dialog_closed()) return closed = true;
            const std::vector<std::string> dialog = windows("Problem report");
            if (dialog.empty()) return false;
            if (!shown) {
                // At the first sight of the dialog, nothing may have played yet: the dialog comes
                // before playback.
                EXPECT_EQ(home.log().find(kPlaying), std::string::npos);
                shown = true;
            }
            zyr_test::xdotool({"windowfocus", "--sync", dialog.front()});
            zyr_test::xdotool({"key", "Escape"});
            // If the close is not logged within 5 s, false makes the outer wait try again,
            // focusing and pressing Escape anew.
            return closed = zyr_test::wait_until(dialog_closed, std::chrono::seconds(5));
        },
        std::chrono::seconds(120));
    // The join comes before the checks, so `started` is complete when it is read.
    program.join();
    ASSERT_TRUE(shown) << home.log();
    EXPECT_TRUE(closed) << home.log();
    EXPECT_NE(started.out.find("status=0"), std::string::npos) << started.out << started.err;
    const std::string log = home.log();
    EXPECT_NE(log.find("WARN [zyr_investigator::proc_dir] Cannot list directory '" + run.string() +
                       "'\n\nCaused by:\n    Permission denied (os error 13)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("App message: ProblemReportDialogClosed"), std::string::npos) << log;
    EXPECT_NE(log.find(kPlaying), std::string::npos) << log;
    // The unreadable run is left where it was, panic file included.
    fs::permissions(run, fs::perms::owner_all);
    EXPECT_TRUE(fs::exists(run / "2020-01-01T00:00:00Z.panic"));
}

}  // namespace
