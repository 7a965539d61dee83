// The video view and the paintable sink deciding together what size frames
// reach GTK at: the size the view shows the picture at, never above the
// source's, also for a paused picture that is zoomed or resized.
#include <gtest/gtest.h>

#include <memory>

#include "platform/paintable_sink/video_paintable.h"
#include "tests/support/media.h"
#include "zyr-player-components/src/ui/player/model.h"
#include "zyr-player-components/tests/playback_test_support.h"

namespace zyr_player_components::ui::player {
namespace {

namespace media = zyr_test::media;
using platform::component::Builder;
using testing::run_until;

struct Texture {
    int width = 0, height = 0;
};

class PlayerViewSinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::init_playback();
        window = GTK_WINDOW(gtk_window_new());
        // Half the 320 x 240 video: the fitted picture is 160 x 120.
        gtk_window_set_default_size(window, 160, 120);
        gtk_window_set_decorated(window, FALSE);
        Builder<PlayerComponentModel> builder;
        gtk_window_set_child(window, GTK_WIDGET(builder.widget()));
        view = std::move(builder).launch(PlayerComponentInit{}).detach();
        gtk_window_present(window);
    }
    void TearDown() override {
        view.reset();
        gtk_window_destroy(window);
        run_until([] { return false; }, 0.1);
    }

    Texture texture() const {
        GdkPaintable* paintable = gtk_picture_get_paintable(view.model().picture());
        if (!paintable || !ZYR_IS_VIDEO_PAINTABLE(paintable)) return {};
        GdkTexture* t = platform::paintable_sink::video_paintable_texture(ZYR_VIDEO_PAINTABLE(paintable));
        return t ? Texture{gdk_texture_get_width(t), gdk_texture_get_height(t)} : Texture{};
    }
    ::testing::AssertionResult texture_becomes(int width, int height) const {
        if (run_until([&] { return texture().width == width && texture().height == height; }, 20))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "texture " << texture().width << "x" << texture().height << ", expected " << width << "x" << height;
    }

    GtkWindow* window = nullptr;
    platform::component::Controller<PlayerComponentModel> view;
};

TEST_F(PlayerViewSinkTest, FramesReachGtkAtTheShownSizeWhilePaused) {
    view.emit(player_input::UpdateUri{media::uri(media::video())});
    view.emit(player_input::ChangeState{PlaybackState::Paused});
    EXPECT_TRUE(texture_becomes(160, 120));
    // The paintable keeps the stream's size: the view's geometry depends on it.
    GdkPaintable* paintable = gtk_picture_get_paintable(view.model().picture());
    EXPECT_EQ(gdk_paintable_get_intrinsic_width(paintable), media::video_width);
    EXPECT_EQ(gdk_paintable_get_intrinsic_height(paintable), media::video_height);

    // Zoomed twice, the picture is shown at the source's size; at four times, no larger.
    view.emit(player_input::SetZoom{2.0});
    EXPECT_TRUE(texture_becomes(320, 240));
    view.emit(player_input::SetZoom{4.0});
    run_until([] { return false; }, 0.3);
    EXPECT_TRUE(texture_becomes(320, 240));

    // Back to fitted in a window that grew: the fitted picture of the new view.
    view.emit(player_input::SetZoom{std::nullopt});
    gtk_window_set_default_size(window, 200, 300);
    EXPECT_TRUE(texture_becomes(200, 150));
}

}  // namespace
}  // namespace zyr_player_components::ui::player
