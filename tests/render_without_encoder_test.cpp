// A render on a machine without the NVIDIA H.265 encoder: a program of its own,
// so no stand-in of that name was ever registered in the process.
#include <gtest/gtest.h>

#include <atomic>

#include "src/application/editor/service/render.h"
#include "tests/editor_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zyr_recording.h"

namespace {

namespace render = zyr_player::application::editor::service::render;
using zyr_player::application::editor::Rectangle;

// Three outcomes are checked for the missing encoder: the render ends in an Error whose message
// names the element, the error has a two-link chain, and no output file is left behind.
TEST(RenderWithoutEncoder, EndsWithAnErrorNamingTheEncoderAndLeavesNoFile) {
    // The precondition for the whole test: if a factory named nvh265enc exists in this process,
    // the test stops here.
    ASSERT_EQ(gst_element_factory_find("nvh265enc"), nullptr);
    zyr_test::TempDir media;
    zyr_test::ZyrRecording recording;
    recording.video = {zyr_test::ZyrVideoStream{64, 48, 0xffff0000, "", ""}};
    ASSERT_TRUE(zyr_test::make_zyr_recording(media / "one.mkv", recording).ok());
    auto assets = zyr_test::editor::prepare_assets({zyr_test::editor::describe(media / "one.mkv", recording)},
                                                   Rectangle({0, 0}, {64, 48}));
    ASSERT_TRUE(assets.ok()) << assets.error().full();

    // The flag is never set, so the render ends by its own failure and not by cancellation.
    std::atomic<bool> cancel{false};
    // The progress callback fails the test if it is ever called, so the error must come before any
    // progress is reported.
    const render::Outcome outcome =
        render::render(render::RenderPayload{std::move(*assets), media / "out.mkv", 0.0, 0.5, media.path()}, cancel,
                       [](render::Progress) { ADD_FAILURE() << "no progress without a pipeline"; });
    ASSERT_TRUE(std::holds_alternative<render::Error>(outcome));
    const auto& error = std::get<render::Error>(outcome).error;
    EXPECT_EQ(error.message(), "Cannot make element nvh265enc");
    // The chain holds the element message plus one further link, and full() is printed when the
    // count differs.
    EXPECT_EQ(error.chain().size(), 2u) << error.full();
    EXPECT_FALSE(std::filesystem::exists(media / "out.mkv"));
}

}  // namespace

int main(int argc, char** argv) {
    // Runs before InitGoogleTest and so before any test body.
    zyr_test::editor::init_process(&argc, &argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
