// The real program with generated media: a file from the command line plays,
// the log names every state change, the end of the file moves on, and a quit
// over D-Bus while playing waits for the stop, saves and ends normally.
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/media.h"
#include "tests/support/program.h"
#include "tests/support/session_bus.h"

namespace {

namespace fs = std::filesystem;
namespace media = zyr_test::media;

using zyr_test::read_file;

using zyr_test::SessionBus;

struct ProgramRun {
    int status = -1;
    std::string log;
    std::string output;
};

// Starts the program with `uris` on a session bus of its own, waits until its
// log has a line matching `wait_for`, then asks it to quit by `quit` (a shell
// command; `$pid` is the program's), by default the way a desktop does:
// `gapplication action com.velmora.ZyrPlayer quit`.
ProgramRun run_until_then_quit(const zyr_test::XdgHome& home, const std::vector<std::string>& uris,
                               const std::string& wait_for,
                               const std::string& quit = "gapplication action com.velmora.ZyrPlayer quit") {
    const fs::path log_dir = home.data_dir() / "log";
    // Only this run's log may answer the wait.
    fs::remove_all(log_dir);
    std::string args;
    for (const std::string& uri : uris) args += " '" + uri + "'";
    const std::string script =
        "'" + zyr_test::binary_path().string() + "'" + args +
        " & pid=$!\n"
        "found=no\n"
        "for i in $(seq 400); do\n"
        "  log=$(ls -t '" +
        log_dir.string() +
        "'/zyr_player_*.log 2>/dev/null | head -n1)\n"
        "  if [ -n \"$log\" ] && grep -Eq -- '" +
        wait_for +
        "' \"$log\"; then found=yes; break; fi\n"
        "  sleep 0.1\n"
        "done\n"
        "echo \"found=$found after $i in $log\"; grep -E -- '" +
        wait_for +
        "' \"$log\"\n"
        "for i in $(seq 100); do\n"
        "  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus"
        " --method org.freedesktop.DBus.NameHasOwner com.velmora.ZyrPlayer | grep -q true && break\n"
        "  sleep 0.1\n"
        "done\n"
        "echo \"owner after $i\"\n" +
        quit +
        "\n"
        "wait $pid\n"
        "echo \"status=$?\"\n";
    SessionBus bus;
    const auto result =
        zyr_test::run({"bash", "-c", script}, home.env({{"DBUS_SESSION_BUS_ADDRESS", bus.address()}}), 55);
    ProgramRun run;
    run.output = result.out + result.err;
    std::smatch m;
    if (std::regex_search(result.out, m, std::regex("status=(\\d+)"))) run.status = std::stoi(m[1]);
    EXPECT_NE(result.out.find("found=yes"), std::string::npos) << "never logged: " << wait_for << "\n" << run.output;
    std::vector<fs::path> logs;
    for (const auto& e : fs::directory_iterator(log_dir))
        if (e.path().filename().string().rfind("zyr_player_", 0) == 0) logs.push_back(e.path());
    std::sort(logs.begin(), logs.end());
    if (!logs.empty()) run.log = read_file(logs.back());
    return run;
}

// Position of the first line containing `text` at or after `from`; npos when absent.
std::size_t find_after(const std::string& log, const std::string& text, std::size_t from = 0) {
    return from == std::string::npos ? std::string::npos : log.find(text, from);
}

void write_preferences(const zyr_test::XdgHome& home, int width, int height) {
    fs::create_directories(home.config_dir());
    std::ofstream(home.config_dir() / "zyr_player.json")
        << R"({"version1": {"windowSize": {"width": )" << width << R"(, "height": )" << height
        << R"(}, "showFlap": true, "colorScheme": "default", "autoPlay": true, "decoderIgnoreList": []}})";
}

TEST(PlayFile, PlaysFromTheCommandLineAndQuitsOverDBusAfterTheStop) {
    zyr_test::XdgHome home;
    write_preferences(home, 1000, 700);
    const std::string uri = media::uri(media::video());
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("run " + std::to_string(round));
        const ProgramRun run =
            run_until_then_quit(home, {uri}, "playback state changed from Some\\((Paused|Buffering)\\) to Playing");
        EXPECT_EQ(run.status, 0) << run.output;

        // The auto-start road and the state changes by their variant names.
        const std::size_t start = find_after(run.log, "App message: DoAutoStart");
        const std::size_t toggle = find_after(run.log, "App message: TogglePlayPause", start);
        const std::size_t switch_uri = find_after(run.log, "App message: SwitchUri", toggle);
        const std::size_t first = find_after(run.log, "playback state changed from None to ", switch_uri);
        const std::size_t playing = find_after(run.log, " to Playing", first);
        EXPECT_NE(playing, std::string::npos) << run.log;

        // Quit while playing: stop first, then the size is saved and the window closes.
        const std::size_t quit = find_after(run.log, "App message: Quit", playing);
        const std::size_t stopped = find_after(run.log, "to Stopped", quit);
        const std::size_t again = find_after(run.log, "App message: Quit", stopped);
        const std::size_t saved = find_after(run.log, "saved application state", again);
        EXPECT_NE(saved, std::string::npos) << run.log;

        // The normal exit: no run directory left, the preferences in their versioned form with the same size.
        for (const auto& entry : fs::directory_iterator(home.data_dir() / "proc"))
            EXPECT_FALSE(entry.is_directory()) << "run directory left: " << entry.path();
        const std::string preferences = read_file(home.config_dir() / "zyr_player.json");
        EXPECT_EQ(preferences.rfind("{\n  \"version1\": {", 0), 0u) << preferences;
        EXPECT_NE(preferences.find("\"width\": 1000"), std::string::npos) << preferences;
        EXPECT_NE(preferences.find("\"height\": 700"), std::string::npos) << preferences;
    }
}

// Ctrl+C in the terminal and a polite kill take the same road as the quit action.
TEST(PlayFile, InterruptAndTerminateQuitLikeTheQuitAction) {
    zyr_test::XdgHome home;
    const std::string uri = media::uri(media::video());
    for (const char* signal : {"INT", "TERM"}) {
        SCOPED_TRACE(signal);
        write_preferences(home, 900, 600);
        const ProgramRun run =
            run_until_then_quit(home, {uri}, "playback state changed from Some\\((Paused|Buffering)\\) to Playing",
                                std::string("kill -") + signal + " $pid");
        EXPECT_EQ(run.status, 0) << run.output;
        const std::size_t quit = find_after(run.log, "App message: Quit");
        const std::size_t stopped = find_after(run.log, "to Stopped", quit);
        EXPECT_NE(find_after(run.log, "saved application state", stopped), std::string::npos) << run.log;
        for (const auto& entry : fs::directory_iterator(home.data_dir() / "proc"))
            EXPECT_FALSE(entry.is_directory()) << "run directory left: " << entry.path();
        EXPECT_FALSE(fs::exists(home.data_dir() / "proc_failed") && !fs::is_empty(home.data_dir() / "proc_failed"));
        const std::string preferences = read_file(home.config_dir() / "zyr_player.json");
        EXPECT_NE(preferences.find("\"width\": 900"), std::string::npos) << preferences;
    }
}

TEST(PlayFile, EndOfTheFileMovesToTheNextAndStopsAtTheEndOfThePlaylist) {
    zyr_test::XdgHome home;
    const std::string uri = media::uri(media::audio_only());
    const ProgramRun run = run_until_then_quit(home, {uri}, "App message: Stopped");
    EXPECT_EQ(run.status, 0) << run.output;
    const std::size_t eos = find_after(run.log, "player end of stream : " + uri);
    const std::size_t next = find_after(run.log, "App message: Next", eos);
    const std::size_t end = find_after(run.log, "App child message: PlaylistEndOfPlaylist", next);
    const std::size_t stop = find_after(run.log, "App message: Stop", end);
    EXPECT_NE(stop, std::string::npos) << run.log;
    EXPECT_NE(run.log.find("playback state changed from Some(Playing) to Stopped"), std::string::npos);
}

}  // namespace
