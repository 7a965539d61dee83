// What a render does to the files around it, in the real main window: a render
// only ever replaces its destination with a complete file. A destination the
// user may not write, one of the recordings being cut, a cancelled render, one
// that fails midway and one killed outright all leave every file as it was,
// and the next start removes what a killed render left in the temporary folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "src/application/editor/service/output_file.h"
#include "tests/editor_window_driver.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace zyr_player::app {
namespace {

namespace fs = std::filesystem;
namespace state = ui::editor::rendering_dialog::rendering_state;
using testing::EditorWindowDriver;
using testing::run_until;

constexpr const char* kOlderClip = "an older clip, not to be lost";

// Jobs extract into the temporary folder, which editor tests running beside this
// one share: this process gets one of its own before GLib reads TMPDIR, so the
// job folders counted here are its own. The process that the killed-render case
// runs keeps the folder that case gave it.
const bool kPrivateTempDir = [] {
    if (g_getenv("ZYR_TEST_DESTINATION")) return true;
    std::string dir = (fs::temp_directory_path() / "zyr_render_safety_XXXXXX").string();
    if (!mkdtemp(dir.data())) return false;
    // Passable by everyone, as /tmp is: the unprivileged reruns keep their homes in it.
    std::error_code failed;
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec, failed);
    setenv("TMPDIR", dir.c_str(), 1);
    static const fs::path made = dir;
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(made, ignored);
    });
    return true;
}();

// The job directories in this process's temporary folder.
std::vector<fs::path> job_dirs(const fs::path& tmp = g_get_tmp_dir()) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(tmp))
        if (e.path().filename().string().starts_with("com.velmora.ZyrPlayer_editor_")) out.push_back(e.path());
    return out;
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class EditorRenderSafety : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(kPrivateTempDir);
        testing::init_editor_window_tests();
    }

    // Recordings made once per process, in its own temporary folder.
    static const std::vector<fs::path>& short_chain() {
        static zyr_test::TempDir dir;
        static const auto files = testing::camera_chain(dir.path(), 30, "short");
        return files;
    }
    static const std::vector<fs::path>& long_chain() {
        static zyr_test::TempDir dir;
        static const auto files = testing::camera_chain(dir.path(), 300, "long");
        return files;
    }

    // Whether the render of the running job has reached `fraction` of its length.
    bool rendered(double fraction) {
        const auto* r = std::get_if<state::Rendering>(&app().rendering().state());
        return r && double(r->position) >= fraction * double(r->duration);
    }

    // A render of the whole canvas of `files` over an older clip at
    // `destination`, under way; `names` are the files beside it before it started.
    void start_over_older_clip(const std::vector<fs::path>& files, const fs::path& destination,
                               std::vector<std::string>& names) {
        ASSERT_NO_FATAL_FAILURE(app().prepare_edit(files));
        ASSERT_NO_FATAL_FAILURE(app().crop_whole_canvas());
        zyr_test::write_file(destination, kOlderClip);
        names = names_in(destination.parent_path());

        ASSERT_NO_FATAL_FAILURE(app().start_into(destination, /*replace=*/true));
        ASSERT_TRUE(run_until([&] { return app().editor().busy(); }, 30));
        ASSERT_TRUE(run_until([&] { return rendered(0.0) || !app().editor().busy(); }, 120));
    }

    EditorWindowDriver& app() {
        if (!driver_) driver_.emplace();
        return *driver_;
    }

    std::optional<EditorWindowDriver> driver_;
    zyr_test::TempDir out_;
};

TEST_F(EditorRenderSafety, AReadOnlyDestinationIsRefusedWithItsCauseAndKeptByteForByte) {
    g_setenv("ZYR_TEST_SHARED_DISPLAY", "1", TRUE);
    const bool reran = zyr_test::reran_unprivileged();
    g_unsetenv("ZYR_TEST_SHARED_DISPLAY");
    if (reran) return;

    ASSERT_NO_FATAL_FAILURE(app().prepare_edit(short_chain()));
    const fs::path keep = out_.path() / "keep.mkv";
    zyr_test::write_file(keep, kOlderClip);
    fs::permissions(keep, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const auto names = names_in(out_.path());

    ASSERT_NO_FATAL_FAILURE(app().start_into(keep, /*replace=*/true));
    const std::string message = app().shown_message();
    EXPECT_NE(message.find("Cannot write to '" + keep.string() + "'"), std::string::npos) << message;
    EXPECT_NE(message.find("Permission denied"), std::string::npos) << message;
    EXPECT_EQ(zyr_test::read_file(keep), kOlderClip);
    EXPECT_EQ(names_in(out_.path()), names);
    EXPECT_TRUE(job_dirs().empty()) << "refused before any stream is extracted";
    EXPECT_FALSE(app().editor().busy());
}

TEST_F(EditorRenderSafety, ARecordingOfTheStretchAsDestinationIsRefusedByNameAndAllRecordingsStay) {
    const auto& files = short_chain();
    std::vector<std::string> before;
    for (const auto& f : files) before.push_back(zyr_test::read_file(f));
    ASSERT_NO_FATAL_FAILURE(app().prepare_edit(files));

    const fs::path middle = files[1];
    ASSERT_NO_FATAL_FAILURE(app().start_into(middle, /*replace=*/true));
    const std::string message = app().shown_message();
    EXPECT_NE(message.find("'" + middle.string() + "'"), std::string::npos) << message;
    EXPECT_NE(message.find("one of the files being edited"), std::string::npos) << message;
    for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(zyr_test::read_file(files[i]), before[i]) << files[i];
    EXPECT_TRUE(job_dirs().empty()) << "refused before any stream is extracted";
    EXPECT_FALSE(app().editor().busy());
}

TEST_F(EditorRenderSafety, ACancelledRenderLeavesTheDestinationItWouldReplace) {
    const fs::path destination = out_.path() / "clip.mkv";
    std::vector<std::string> names;
    ASSERT_NO_FATAL_FAILURE(start_over_older_clip(long_chain(), destination, names));
    ASSERT_TRUE(app().editor().busy()) << "the render must still run when the user cancels: " << app().shown_message(0);
    ASSERT_NO_FATAL_FAILURE(app().press_dialog_button());
    ASSERT_TRUE(run_until([&] { return !app().editor().busy(); }, 30));

    EXPECT_EQ(zyr_test::read_file(destination), kOlderClip);
    EXPECT_EQ(names_in(out_.path()), names) << "no file of the render is left beside it";
    EXPECT_TRUE(run_until([] { return job_dirs().empty(); }, 10));
    app().h().settle();
    EXPECT_TRUE(app().h().model().message_dialog().hidden()) << "a cancel is no error";
}

TEST_F(EditorRenderSafety, ARenderThatFailsMidwayLeavesTheDestinationItWouldReplace) {
    // Copies of their own: one is deleted while the render reads the one before it.
    zyr_test::TempDir media;
    std::vector<fs::path> files;
    for (const auto& f : long_chain()) {
        files.push_back(media / f.filename().string());
        fs::copy_file(f, files.back());
    }
    const fs::path destination = out_.path() / "clip.mkv";
    std::vector<std::string> names;
    ASSERT_NO_FATAL_FAILURE(start_over_older_clip(files, destination, names));
    ASSERT_TRUE(app().editor().busy()) << "the render must still run when its source goes: " << app().shown_message(0);
    // The render reaches the last file at 97 % of the stretch.
    fs::remove(files[2]);

    const std::string message = app().shown_message(120);
    EXPECT_FALSE(message.empty()) << "the failure is shown";
    EXPECT_FALSE(app().editor().busy());
    EXPECT_EQ(zyr_test::read_file(destination), kOlderClip);
    EXPECT_EQ(names_in(out_.path()), names) << "no file of the render is left beside it";
    EXPECT_TRUE(run_until([] { return job_dirs().empty(); }, 10));
}

TEST_F(EditorRenderSafety, ASuccessfulRenderReplacesTheDestinationWithTheStretch) {
    ASSERT_NO_FATAL_FAILURE(app().prepare_edit(short_chain()));
    const fs::path destination = out_.path() / "clip.mkv";
    zyr_test::write_file(destination, kOlderClip);

    ASSERT_NO_FATAL_FAILURE(app().start_into(destination, /*replace=*/true));
    ASSERT_TRUE(run_until(
        // The dialog is finished and the editor idle before the job starts too: the
        // render is over once the destination holds something else.
        [&] {
            return std::holds_alternative<state::Finished>(app().rendering().state()) && !app().editor().busy() &&
                   zyr_test::read_file(destination) != kOlderClip;
        },
        120));
    EXPECT_TRUE(app().h().model().message_dialog().hidden()) << app().shown_message(0);
    EXPECT_EQ(names_in(out_.path()), std::vector<std::string>{"clip.mkv"});

    // 1 s of the first file, all 3 s of the second, 2 s of the third.
    EXPECT_NEAR(app().played_duration(destination), 2.0 + 3.0 + 2.0, 0.3);
}

// Run by the next case in a process of its own, which kills itself at a fifth
// of the render as a crash or a power cut would.
TEST_F(EditorRenderSafety, DISABLED_RenderKilledAtAFifth) {
    ASSERT_NO_FATAL_FAILURE(app().prepare_edit(long_chain()));
    ASSERT_NO_FATAL_FAILURE(app().crop_whole_canvas());
    const fs::path destination = g_getenv("ZYR_TEST_DESTINATION");
    ASSERT_NO_FATAL_FAILURE(app().start_into(destination));
    ASSERT_TRUE(run_until([&] { return app().editor().busy(); }, 30));
    ASSERT_TRUE(run_until([&] { return rendered(0.2) || !app().editor().busy(); }, 120));
    ASSERT_TRUE(app().editor().busy()) << app().shown_message(0);
    ::raise(SIGKILL);
}

// The data folder of the run that a process killed in `tmp` kept there (its
// home is a test's temporary one), or "" when there is none.
fs::path killed_run_data(const fs::path& tmp) {
    for (const auto& e : fs::directory_iterator(tmp))
        if (fs::exists(e.path() / "data" / "zyrplayer" / "proc")) return e.path() / "data" / "zyrplayer";
    return {};
}

// On a file system with unnamed files the killed render leaves nothing beside
// the destination; on one without (vfat, exFAT, network and FUSE file systems)
// it leaves its hidden file, which the next start removes by the record in the
// killed run's directory, even after a reboot has emptied the temporary folder.
TEST_F(EditorRenderSafety, AKilledRenderLeavesNoFileThatTheNextStartDoesNotRemove) {
    for (const bool unnamed_files : {true, false}) {
        SCOPED_TRACE(unnamed_files ? "unnamed files" : "no unnamed files, then a reboot");
        zyr_test::TempDir tmp;
        zyr_test::TempDir out;
        const fs::path destination = out.path() / "killed.mkv";
        std::map<std::string, std::optional<std::string>> overrides = {{"TMPDIR", tmp.path().string()},
                                                                       {"ZYR_TEST_SHARED_DISPLAY", "1"},
                                                                       {"ZYR_TEST_DESTINATION", destination.string()}};
        if (!unnamed_files) {
            overrides["LD_PRELOAD"] = ZYR_FILE_FAULTS;
            overrides["ZYR_FAULT_NO_UNNAMED_FILES"] = "1";
        }
        const zyr_test::ProgramResult killed = zyr_test::run(
            {fs::read_symlink("/proc/self/exe").string(),
             "--gtest_filter=EditorRenderSafety.DISABLED_RenderKilledAtAFifth", "--gtest_also_run_disabled_tests"},
            zyr_test::environment_with(overrides), 300);
        ASSERT_EQ(killed.signal, SIGKILL) << killed.out << killed.err;

        const std::vector<std::string> beside = names_in(out.path());
        if (unnamed_files) {
            EXPECT_TRUE(beside.empty()) << "nothing under the user's name, nothing hidden beside it";
        } else {
            ASSERT_EQ(beside.size(), 1u) << ::testing::PrintToString(beside);
            EXPECT_TRUE(beside.front().starts_with(".killed.mkv.") && beside.front().ends_with(".part"))
                << beside.front();
        }
        EXPECT_EQ(job_dirs(tmp.path()).size(), 1u) << "the killed job's folder";

        // The next start of the program, with the killed run's data folder as its own.
        zyr_test::XdgHome home;
        const fs::path data = killed_run_data(tmp.path());
        ASSERT_FALSE(data.empty()) << "the killed run's directory";
        fs::create_directories(home.data_dir().parent_path());
        fs::remove(home.data_dir());
        fs::rename(data, home.data_dir());
        // A reboot empties the temporary folder, job folders and all.
        if (!unnamed_files)
            for (const auto& e : fs::directory_iterator(tmp.path())) fs::remove_all(e.path());

        std::vector<std::string> argv = {zyr_test::binary_path().string()};
        std::vector<std::string> start_env = home.env({{"TMPDIR", tmp.path().string()}});
        auto argv_p = zyr_test::c_strings(argv);
        auto env_p = zyr_test::c_strings(start_env);
        GPid pid = 0;
        GError* error = nullptr;
        ASSERT_TRUE(g_spawn_async(
            nullptr, argv_p.data(), env_p.data(),
            GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
            nullptr, &pid, &error))
            << (error ? error->message : "");
        zyr_test::read_until_then_kill(
            pid, [&] { return job_dirs(tmp.path()).empty() && names_in(out.path()).empty() ? "gone" : "there"; },
            "gone");
        EXPECT_TRUE(job_dirs(tmp.path()).empty());
        EXPECT_TRUE(names_in(out.path()).empty());
    }
}

// The encoder holds a streaming thread for good: the position stands still,
// the stall limit stops the render, and its pipeline never stops. The failure
// is still shown, the job ends and the older clip stays.
TEST_F(EditorRenderSafety, ARenderWhoseStreamingThreadNeverReturnsShowsItsFailureAndEnds) {
    struct Held {
        Held() {
            // From the first picture on, and with a limit that a loaded machine's
            // slow start does not reach first: the stall must come from the held thread.
            setenv("ZYR_RENDER_STALL_TIMEOUT_MS", "3000", 1);
            zyr_test::hold_nvh265enc_standin(0);
        }
        // Before the window goes: it would wait for a render that never ended.
        ~Held() {
            zyr_test::hold_nvh265enc_standin(-1);
            unsetenv("ZYR_RENDER_STALL_TIMEOUT_MS");
        }
    } held;
    const fs::path destination = out_.path() / "clip.mkv";
    std::vector<std::string> names;
    ASSERT_NO_FATAL_FAILURE(start_over_older_clip(long_chain(), destination, names));

    const std::string message = app().shown_message(60);
    EXPECT_NE(message.find("Rendering stopped making progress"), std::string::npos) << message;
    EXPECT_GT(zyr_test::nvh265enc_standin_held(), 0) << "the encoder's thread was held throughout";
    EXPECT_FALSE(app().editor().busy());
    EXPECT_EQ(zyr_test::read_file(destination), kOlderClip);
    EXPECT_EQ(names_in(out_.path()), names) << "no file of the render is left beside it";
}

// The real program, its render's encoder holding a streaming thread for good
// (the stand-in plug-in): the pipeline never stops, yet the quit ends, and the
// older clip stays. Where the file system has no unnamed files, the render's
// hidden file would outlive the run that alone could find it: nothing of the
// render is beside the destination after the quit, nor after the next start.
TEST_F(EditorRenderSafety, QuitEndsWhileARenderWaitsOnAStreamingThreadThatNeverReturns) {
    using namespace std::chrono_literals;
    for (const bool unnamed_files : {true, false}) {
        SCOPED_TRACE(unnamed_files ? "unnamed files" : "no unnamed files");
        zyr_test::TempDir out;
        const fs::path source = out.path() / "source.mkv";
        zyr_test::ZyrRecording recording;
        recording.video = {{160, 120, 0xffff0000, "", ""}};
        recording.audio = {{"mic"}};
        recording.frames = 100;
        ASSERT_TRUE(zyr_test::make_zyr_recording(source, recording).ok());
        const fs::path destination = out.path() / "clip.mkv";
        zyr_test::Program::Env env = {{"GST_PLUGIN_PATH", ZYR_ENCODER_STAND_IN_DIR}, {"ZYR_STANDIN_HOLD_AFTER", "10"}};
        if (!unnamed_files) {
            env["LD_PRELOAD"] = ZYR_FILE_FAULTS;
            env["ZYR_FAULT_NO_UNNAMED_FILES"] = "1";
        }

        zyr_test::Program program({source.string()}, env);
        ASSERT_TRUE(program.wait_for_more("to Playing", 0, 60s)) << program.log_tail();
        program.action("editor-show-toggle");
        program.action("editor-start");
        std::string dialog;
        ASSERT_TRUE(run_until(
            [&] {
                // Not through zyr_test::xdotool, which counts "nothing found yet" as a failure.
                dialog = zyr_test::run({"xdotool", "search", "--onlyvisible", "--name", "^Editor destination$"},
                                       zyr_test::environment_with({}))
                             .out;
                return !dialog.empty();
            },
            30))
            << program.log_tail();
        dialog = zyr_test::lines_of(dialog).at(0);
        zyr_test::xdotool({"windowfocus", "--sync", dialog});
        zyr_test::xdotool({"key", "--window", dialog, "ctrl+a"});
        zyr_test::xdotool({"type", "--window", dialog, destination.string()});
        zyr_test::xdotool({"key", "--window", dialog, "Return"});
        ASSERT_TRUE(run_until(
            [&] {
                return program.output().find("nvh265enc stand-in: holding a streaming thread") != std::string::npos;
            },
            60))
            << program.output() << program.log_tail();
        if (!unnamed_files) {
            const auto beside = names_in(out.path());
            ASSERT_EQ(beside.size(), 2u) << "the render writes a hidden file: " << ::testing::PrintToString(beside);
        }

        program.quit();
        const std::optional<int> status = program.wait_exit(30s);
        ASSERT_TRUE(status.has_value()) << "the quit waited for the render's pipeline without end\n"
                                        << program.log_tail();
        EXPECT_EQ(*status, 0) << program.output();
        EXPECT_NE(program.log().find("did not stop within"), std::string::npos) << program.log_tail();
        EXPECT_EQ(names_in(out.path()), std::vector<std::string>{"source.mkv"}) << "after the quit";

        zyr_test::Program next(program.home(), {source.string()});
        ASSERT_TRUE(next.wait_for_more("to Playing", 0, 60s)) << next.log_tail();
        EXPECT_EQ(names_in(out.path()), std::vector<std::string>{"source.mkv"}) << "after the next start";
        next.quit();
        EXPECT_TRUE(next.wait_exit(30s).has_value()) << next.log_tail();
    }
}

// A render over a file takes its read, write and execute bits, never a
// set-user or set-group-ID bit: a render is no program to run as its owner.
TEST(RenderOutputFile, TakesThePermissionBitsOfTheFileItReplacesButNoSetIdBit) {
    testing::init_editor_window_tests();
    zyr_test::TempDir dir;
    const fs::path destination = dir / "clip.mkv";
    zyr_test::write_file(destination, kOlderClip);
    ASSERT_EQ(::chmod(destination.c_str(), 06750), 0);
    struct stat before {};
    ASSERT_EQ(::stat(destination.c_str(), &before), 0);
    if ((before.st_mode & 06000) != 06000) GTEST_SKIP() << "this user cannot set both bits";

    auto output = application::editor::service::OutputFile::create(destination, {});
    ASSERT_TRUE(output.ok()) << output.error().full();
    const int fd = std::stoi(output->uri().substr(std::string("fd://").size()));
    ASSERT_EQ(::write(fd, "new", 3), 3);
    ASSERT_TRUE(output->publish());

    struct stat after {};
    ASSERT_EQ(::stat(destination.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0750u);
    EXPECT_EQ(zyr_test::read_file(destination), "new");
}

// The hidden name beside a destination is longer than the destination's own;
// a name the folder takes must still be written.
TEST(RenderOutputFile, PublishesADestinationWhoseNameIsNearTheLongestAFolderTakes) {
    testing::init_editor_window_tests();
    for (const size_t length : {240, 250, 255}) {
        SCOPED_TRACE(length);
        zyr_test::TempDir dir;
        const std::string name = std::string(length - 4, 'c') + ".mkv";
        auto output = application::editor::service::OutputFile::create(dir / name, {});
        ASSERT_TRUE(output.ok()) << output.error().full();
        const int fd = std::stoi(output->uri().substr(std::string("fd://").size()));
        ASSERT_EQ(::write(fd, "new", 3), 3);
        const platform::Status published = output->publish();
        ASSERT_TRUE(published) << published.error().full();
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{name});
        EXPECT_EQ(zyr_test::read_file(dir / name), "new");
    }
}

}  // namespace
}  // namespace zyr_player::app
