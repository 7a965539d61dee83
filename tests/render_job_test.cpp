// The render as the editor runs it: in a job its component owns. Progress
// arrives through the job's newest-only slot, the outcome as one command
// message, and dropping the component stops and joins a render that runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "platform/component/component.h"
#include "platform/component/job.h"
#include "platform/component/overloaded.h"
#include "src/application/editor/service/render.h"
#include "tests/editor_fixture.h"
#include "tests/support/gtk_init.h"
#include "tests/support/main_loop.h"
#include "tests/support/nvh265enc_standin.h"
#include "tests/support/temp_dir.h"

namespace {

namespace edit = zyr_player::application::editor;
namespace render = zyr_player::application::editor::service::render;
using namespace platform::component;
using edit::Rectangle;
using zyr_test::ZyrRecording;
using zyr_test::ZyrVideoStream;

// The part of the editor component that owns the render.
struct RenderHost {
    using Init = std::vector<std::string>*;
    struct Start {
        std::shared_ptr<render::RenderPayload> payload;  // shared: a message is copied into the mailbox
    };
    struct Cancel {};
    using Input = std::variant<Start, Cancel>;
    struct ProgressReady {};
    struct Finished {
        render::Outcome outcome;
    };
    using CommandOutput = std::variant<ProgressReady, Finished>;

    static GtkWidget* init_root() { return gtk_box_new(GTK_ORIENTATION_VERTICAL, 0); }
    RenderHost(Init log, GtkWidget*, const ComponentSender<RenderHost>&) : log(log) {}

    void update(Input msg, const ComponentSender<RenderHost>& sender) {
        std::visit(Overloaded{
                       [&](Start& start) {
                           job.start(
                               sender, "zyr_render",
                               [payload = std::move(start.payload)](const JobContext<render::Progress>& context) {
                                   return CommandOutput{
                                       Finished{render::render(std::move(*payload), context.stop_token(),
                                                               [&](render::Progress p) { context.progress(p); })}};
                               },
                               CommandOutput{ProgressReady{}});
                       },
                       [&](Cancel) { job.cancel(); },
                   },
                   msg);
    }
    void update_cmd(CommandOutput msg, const ComponentSender<RenderHost>&) {
        std::visit(
            Overloaded{
                [&](ProgressReady) {
                    if (auto p = job.progress())
                        log->push_back(std::holds_alternative<render::RenderingProgress>(*p) ? "rendering" : "pulse");
                },
                [&](Finished& f) {
                    // The handler of the result may start the next render: this one is over.
                    if (job.running()) log->push_back("still running");
                    log->push_back(std::holds_alternative<render::Done>(f.outcome)
                                       ? "done"
                                       : "error " + std::get<render::Error>(f.outcome).error.message());
                },
            },
            msg);
    }

    std::vector<std::string>* log;
    Job<render::Progress> job;
};

class RenderJob : public testing::Test {
protected:
    static void SetUpTestSuite() {
        zyr_test::init_gtk();
        zyr_test::register_nvh265enc_standin();
        // Both cases act on a render under way, which must not be over before they can.
        zyr_test::pace_nvh265enc_standin(std::chrono::milliseconds(10));
    }

    std::shared_ptr<render::RenderPayload> long_render() {
        ZyrRecording recording;
        recording.video = {ZyrVideoStream{640, 360, 0xffff0000, "", ""}};
        recording.frames = 300;
        EXPECT_TRUE(zyr_test::make_zyr_recording(media / "long.mkv", recording).ok());
        auto assets = zyr_test::editor::prepare_assets({zyr_test::editor::describe(media / "long.mkv", recording)},
                                                       Rectangle({0, 0}, {640, 360}));
        EXPECT_TRUE(assets.ok());
        std::filesystem::create_directories(media / "run");
        return std::make_shared<render::RenderPayload>(
            render::RenderPayload{std::move(assets).value(), destination, 0.0, 30.0, media / "run"});
    }

    // Whether the outcome arrived; progress notices may come before it.
    bool finished() const {
        return std::any_of(log.begin(), log.end(), [](const std::string& e) {
            return e != "rendering" && e != "pulse" && e != "still running";
        });
    }

    // The pipeline plays: it reported where it is.
    bool writing() const { return std::find(log.begin(), log.end(), "rendering") != log.end(); }

    // The destination as it was before the render, and nothing left beside it.
    void expect_destination_untouched() const {
        EXPECT_EQ(zyr_test::read_file(destination), "an older clip");
        for (const auto& e : std::filesystem::directory_iterator(media.path()))
            EXPECT_FALSE(e.path().filename().string().starts_with(".")) << e.path();
    }

    zyr_test::TempDir media;
    std::filesystem::path destination = media / "converted.mkv";
    std::vector<std::string> log;
};

TEST_F(RenderJob, TheCancelButtonIsHandledWhileTheRenderRunsAndEndsItAsDone) {
    zyr_test::write_file(destination, "an older clip");
    auto host = Builder<RenderHost>().launch(&log).detach();
    host.emit(RenderHost::Start{long_render()});
    ASSERT_TRUE(zyr_test::run_until([&] { return writing() || finished(); }, 60));
    ASSERT_FALSE(finished()) << "the render must still run when the user cancels";
    host.emit(RenderHost::Cancel{});
    ASSERT_TRUE(zyr_test::run_until([&] { return finished(); }, 60));
    EXPECT_EQ(log.back(), "done");
    EXPECT_EQ(std::count(log.begin(), log.end(), "done"), 1);
    EXPECT_FALSE(host.model().job.running());
    expect_destination_untouched();
}

TEST_F(RenderJob, DroppingTheComponentStopsAndJoinsTheRender) {
    zyr_test::write_file(destination, "an older clip");
    {
        auto host = Builder<RenderHost>().launch(&log).detach();
        host.emit(RenderHost::Start{long_render()});
        ASSERT_TRUE(zyr_test::run_until([&] { return writing() || finished(); }, 60));
        ASSERT_FALSE(finished()) << "the render must still run when its window closes";
    }
    // The job's thread has ended with the component: its unfinished file is gone already.
    expect_destination_untouched();
}

}  // namespace

int main(int argc, char** argv) {
    zyr_test::editor::init_process(&argc, &argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
