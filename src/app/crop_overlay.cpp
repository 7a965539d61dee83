/*
 * Paints the clip editor's crop overlay with cairo. On each draw it first refreshes the editor
 * state's mapping from picture to view coordinates out of the player's view data. It then paints a
 * translucent white veil over the video area, clears the cut rectangle out of it, and paints the
 * handles on top. The editor state is held weakly and locked for the whole draw, so nothing is
 * drawn once its owner is gone. A failed cairo fill ends the program through platform::fatal.
 */
#include "src/app/crop_overlay.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>

#include "platform/display/display.h"
#include "platform/fatal/fatal.h"
#include "platform/log/log.h"
#include "src/app/log_target.h"

namespace zyr_player::app {

namespace {

using application::editor::Point;
using application::editor::Rectangle;
using application::editor::state::EditorState;
using platform::display::number;
using zyr_player_components::ui::player::PlayerComponentModel;
using zyr_player_components::ui::player::ViewData;

void fill(cairo_t* cr) {
    cairo_fill(cr);
    // The status is checked after every fill, so a broken context stops the program rather than
    // silently drawing nothing.
    if (cairo_status_t status = cairo_status(cr); status != CAIRO_STATUS_SUCCESS)
        platform::fatal(std::string("cannot fill: ") + cairo_status_to_string(status));
}

void fill_rect(cairo_t* cr, double x, double y, double w, double h) {
    cairo_rectangle(cr, x, y, w, h);
    fill(cr);
}

bool has_size(const GstVideoRectangle& r) { return r.w > 0 && r.h > 0; }

// Takes the picture-to-view mapping from the view. False while some part of it
// has no size yet: nothing can be placed then, and a division by a zero width
// would hand cairo and the handles NaN rectangles.
bool refresh_geometry(EditorState& state, const ViewData& view) {
    // The picture rectangle is set only when it is known. A missing one keeps the previous
    // rectangle and does not stop the offset and scale updates below.
    if (view.video_dimensions && has_size(*view.video_dimensions)) {
        const GstVideoRectangle& d = *view.video_dimensions;
        state.set_image_rect(Rectangle({static_cast<double>(d.x), static_cast<double>(d.y)},
                                       {static_cast<double>(d.x) + d.w, static_cast<double>(d.y) + d.h}));
        // The handles are laid out again after each setter, so they follow even a partial update
        // that returns early.
        state.update_handles();
    }
    if (!view.video_rect || !has_size(*view.video_rect)) return false;
    state.set_offset({static_cast<double>(view.video_rect->x), static_cast<double>(view.video_rect->y)});
    state.update_handles();
    if (!view.paintable_rect || !has_size(*view.paintable_rect)) return false;
    // The scale maps picture pixels to view pixels: the shown video width over the paintable's
    // width, times the zoom. For example, a 960 px video rectangle for a 1920 px paintable at zoom
    // 1.0 gives 0.5.
    const double scale =
        static_cast<double>(view.video_rect->w) / static_cast<double>(view.paintable_rect->w) * view.zoom;
    if (!std::isfinite(scale) || scale <= 0.0) return false;
    state.set_scale(scale);
    state.update_handles();
    return true;
}

}  // namespace

void draw_editor_overlay(cairo_t* cr, ViewData& view,
                         const std::weak_ptr<application::editor::state::SharedEditorState>& editor_state) {
    ZLOG_TRACE(kTarget, "Editor draw callback...");
    auto shared = editor_state.lock();
    if (!shared) {
        ZLOG_DEBUG(kTarget, "Failed to upgrade `editor_state`");
        return;
    }
    std::lock_guard lock(shared->mutex);
    EditorState& state = shared->state;
    if (!refresh_geometry(state, view)) return;

    const GstVideoRectangle& video = *view.video_rect;
    const double scale = state.scale();
    const Rectangle& edit = state.edit_rect();
    // The cut rectangle is kept in picture coordinates, so it is scaled and then shifted by the
    // view offset. With offset (10, 20), scale 0.5 and an edit minimum of (100, 40), the corner
    // lands at (60, 40).
    const Point a{state.offset().x + edit.min.x * scale, state.offset().y + edit.min.y * scale};
    const Rectangle cut(a, {a.x + edit.width() * scale, a.y + edit.height() * scale});

    cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 0.7);
    fill_rect(cr, video.x, video.y, video.w, video.h);
    // CLEAR makes the cut area fully transparent, punching it out of the veil. OVER is restored
    // afterwards so the handles paint normally.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    fill_rect(cr, cut.min.x, cut.min.y, cut.width(), cut.height());
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);

    // White squares with a black border of at most 2 px, so they show on any picture.
    for (const Rectangle& r : state.handle_rects()) {
        const double x = r.min.x, y = r.min.y, w = r.width(), h = r.height();
        ZLOG_TRACE(kTarget, "Draw handle at: " + number(w) + "x" + number(h) + "+" + number(x) + "+" + number(y));
        cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 1.0);
        fill_rect(cr, x, y, w, h);
        // The border is a third of the handle's width, capped at 2 px: a 12 px handle gets 2 px
        // and a 3 px handle gets 1 px. The width alone sets the border on all four sides.
        const double m = std::min(w / 3.0, 2.0);
        cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 1.0);
        fill_rect(cr, x + m, y + m, w - 2.0 * m, h - 2.0 * m);
    }

    const auto cursor = state.cursor_name();
    // The cursor is pushed to the view on every draw, clearing the custom cursor when no handle is
    // under the pointer.
    PlayerComponentModel::set_custom_cursor(view, cursor ? std::optional<std::string>(*cursor) : std::nullopt);

    ZLOG_TRACE(kTarget,
               "view_rect.w = " + std::to_string(video.w) + " paint_rect.w=" + std::to_string(view.paintable_rect->w));
    ZLOG_TRACE(kTarget, "Draw cut rectangle: x=" + number(cut.min.x) + " y=" + number(cut.min.y) + " w=" +
                            number(cut.width()) + " h=" + number(cut.height()) + " (scale=" + number(scale) + ")");
}

}  // namespace zyr_player::app
