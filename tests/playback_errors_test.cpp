// Files that cannot be played reach the user: the error page names the file
// and the reason, and a load that failed never keeps a stop waiting.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/app_harness.h"
#include "tests/support/media.h"
#include "tests/support/private_display.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace zyr_player::app {
namespace {

namespace fs = std::filesystem;
using testing::AppHarness;
using testing::run_until;

bool shows_error_page(const AppHarness& app) {
    return gtk_stack_get_visible_child(app.model().widgets().main_stack.get()) ==
           GTK_WIDGET(app.model().widgets().error_page.get());
}

std::string error_page_text(const AppHarness& app) {
    const char* description = adw_status_page_get_description(app.model().widgets().error_page.get());
    return description ? description : "";
}

struct OpenFailure {
    const char* name;
    // Makes the file to open in `dir`; returns its path.
    std::function<fs::path(const fs::path& dir)> make;
    const char* cause;
    // Root opens any file: the case runs as an ordinary user.
    bool unprivileged = false;
};

class FileThatCannotBeOpened : public ::testing::TestWithParam<OpenFailure> {};

TEST_P(FileThatCannotBeOpened, ShowsTheErrorPageNamingTheFileAndTheCause) {
    if (GetParam().unprivileged) {
        if (zyr_test::reran_unprivileged()) return;
        // The shared X server admits only its own user: this user gets one of its own.
        zyr_test::use_private_display();
    }
    zyr_test::TempDir dir;
    const fs::path file = GetParam().make(dir.path());
    AppHarness app;
    ASSERT_TRUE(app.wait_for_player());
    app.send(msg::FileChooserAccept{{file}});
    app.activate("win.toggle-play-pause");
    ASSERT_TRUE(run_until([&] { return shows_error_page(app); }, 30)) << "no error page for " << file;
    const std::string text = error_page_text(app);
    EXPECT_NE(text.find(file.string()), std::string::npos) << text;
    EXPECT_NE(text.find(GetParam().cause), std::string::npos) << text;

    // The failed load holds nothing up: a stop ends at once.
    app.activate("win.stop");
    EXPECT_TRUE(run_until([&] { return app.model().state() == AppState::Stopped; }, 5));
}

INSTANTIATE_TEST_SUITE_P(Table, FileThatCannotBeOpened,
                         ::testing::Values(OpenFailure{"Directory",
                                                       [](const fs::path& dir) {
                                                           fs::create_directory(dir / "clips.mkv");
                                                           return dir / "clips.mkv";
                                                       },
                                                       "is a directory"},
                                           OpenFailure{"Missing", [](const fs::path& dir) { return dir / "gone.mkv"; },
                                                       "No such file"},
                                           OpenFailure{"Unreadable",
                                                       [](const fs::path& dir) {
                                                           const fs::path file = dir / "secret.mkv";
                                                           fs::copy_file(zyr_test::media::video(), file);
                                                           fs::permissions(file, fs::perms::none);
                                                           return file;
                                                       },
                                                       "Permission denied", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zyr_player::app
