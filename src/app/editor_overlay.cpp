#include "src/app/editor_overlay.h"

#include <mutex>
#include <utility>

#include "platform/log/log.h"
#include "src/app/crop_overlay.h"
#include "src/app/log_target.h"

namespace zyr_player::app {

namespace {

using application::editor::state::EditorState;
using application::editor::state::SharedEditorState;
using platform::gobj::Ref;

// Runs `handle` on the state under its lock; false when the state is gone.
template <class F>
auto with_state(const std::weak_ptr<SharedEditorState>& weak, F&& handle) {
    using R = decltype(handle(std::declval<EditorState&>()));
    auto shared = weak.lock();
    if (!shared) {
        ZLOG_DEBUG(kTarget, "Failed to upgrade `editor_state`");
        if constexpr (!std::is_void_v<R>)
            return R{};
        else
            return;
    }
    std::lock_guard lock(shared->mutex);
    return handle(shared->state);
}

// Claimed after the state's lock is released: claiming makes GTK cancel the
// view's other gestures on the spot, and no handler should run inside the lock.
void claim_if(GtkGestureDrag* gesture, bool claim) {
    if (claim) gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
}

}  // namespace

EditorOverlay::EditorOverlay(application::editor::state::EditorEventSink send)
    : state_(std::make_shared<SharedEditorState>(std::move(send))),
      drag_(Ref<GtkGesture>::ref_sink(gtk_gesture_drag_new())),
      motion_(Ref<GtkEventController>::ref_sink(gtk_event_controller_motion_new())) {
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(drag_.get()), 1);
    const std::weak_ptr<SharedEditorState> weak = state_;
    connections_.push_back(
        platform::gobj::connect(drag_.get(), "drag-begin", [weak](GtkGestureDrag* g, double x, double y) {
            claim_if(g, with_state(weak, [&](EditorState& s) { return s.on_drag_begin(x, y); }));
        }));
    connections_.push_back(
        platform::gobj::connect(drag_.get(), "drag-update", [weak](GtkGestureDrag* g, double x, double y) {
            claim_if(g, with_state(weak, [&](EditorState& s) { return s.on_drag_update(x, y); }));
        }));
    connections_.push_back(
        platform::gobj::connect(drag_.get(), "drag-end", [weak](GtkGestureDrag* g, double x, double y) {
            claim_if(g, with_state(weak, [&](EditorState& s) { return s.on_drag_end(x, y); }));
        }));
    connections_.push_back(
        platform::gobj::connect(motion_.get(), "motion", [weak](GtkEventControllerMotion*, double x, double y) {
            with_state(weak, [&](EditorState& s) { s.on_pointer_motion(x, y); });
        }));
}

zyr_player_components::ui::player::DrawCallback EditorOverlay::draw_callback() const {
    return [weak = std::weak_ptr<SharedEditorState>(state_)](
               cairo_t* cr, zyr_player_components::ui::player::ViewData& view) { draw_editor_overlay(cr, view, weak); };
}

Ref<GtkEventController> EditorOverlay::drag_controller() const {
    return Ref<GtkEventController>::ref(GTK_EVENT_CONTROLLER(drag_.get()));
}

Ref<GtkEventController> EditorOverlay::motion_controller() const { return motion_; }

application::editor::Rectangle EditorOverlay::adjust_cut_area() {
    std::lock_guard lock(state_->mutex);
    return state_->state.adjust_cut_area();
}

void EditorOverlay::hide(zyr_player_components::ui::player::SharedViewData& view) {
    {
        std::lock_guard lock(state_->mutex);
        state_->state.release_pointer();
    }
    // Taken after the state's lock is released: the drawing holds the view's
    // lock while it takes the state's, so the two are never nested the other way.
    std::lock_guard lock(view.mutex);
    zyr_player_components::ui::player::PlayerComponentModel::set_custom_cursor(view.data, std::nullopt);
}

}  // namespace zyr_player::app
