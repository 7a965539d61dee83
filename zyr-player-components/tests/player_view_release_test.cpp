// How the video view lets its engine go when it is dropped at the end of the
// program: an engine still starting a file plays on until its release stops
// it, so the view waits for that release.
#include <gtest/gtest.h>

#include "tests/support/media.h"
#include "zyr-player-components/src/ui/player/model.h"
#include "zyr-player-components/tests/playback_test_support.h"

namespace zyr_player_components::ui::player {
namespace {

using platform::component::Builder;
using platform::component::Controller;
using testing::run_until;

TEST(PlayerViewRelease, AViewDroppedWhileItsFileStartsWaitsForTheEnginesRelease) {
    testing::init_playback();
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    Builder<PlayerComponentModel> builder;
    gtk_window_set_child(window, GTK_WIDGET(builder.widget()));
    Controller<PlayerComponentModel> view = std::move(builder).launch(PlayerComponentInit{}).detach();
    gtk_window_present(window);
    ASSERT_NE(view.model().engine(), nullptr);

    view.emit(player_input::UpdateUri{zyr_test::media::uri(zyr_test::media::two_audio_streams())});
    view.emit(player_input::ChangeState{PlaybackState::Playing});
    // Dropped as soon as it has asked for the file, before the engine answers.
    ASSERT_TRUE(run_until([&] { return view.model().awaited() == Awaited::Load; }));
    GstPlay* engine = view.model().engine()->play_object();
    GWeakRef play;
    g_weak_ref_init(&play, engine);
    // The renderer, which the main thread drops last, holds the pipeline until then.
    auto pipeline = platform::gobj::Ref<GstElement>::take(gst_play_get_pipeline(engine));
    view.reset();

    // Waited for: the play object is released and its pipeline stopped before the view is gone.
    GObject* left = static_cast<GObject*>(g_weak_ref_get(&play));
    EXPECT_EQ(left, nullptr) << "the view let a starting engine go without waiting for its release";
    if (left) g_object_unref(left);
    GstState state = GST_STATE_VOID_PENDING;
    gst_element_get_state(pipeline.get(), &state, nullptr, 0);
    EXPECT_EQ(state, GST_STATE_NULL) << gst_element_state_get_name(state);

    g_weak_ref_clear(&play);
    pipeline.reset();
    gtk_window_destroy(window);
    run_until([] { return false; }, 0.1);
}

}  // namespace
}  // namespace zyr_player_components::ui::player
