// Building and refreshing the video view: its widgets, the zoom, the cursors and the overlay drawing.
#include <cmath>
#include <filesystem>

#include "platform/display/display.h"
#include "platform/fatal/fatal.h"
#include "platform/gtk_helpers/gtk_helpers.h"
#include "platform/log/log.h"
#include "platform/paintable_sink/video_paintable.h"
#include "zyr-player-components/src/localization.h"
#include "zyr-player-components/src/player/load_error.h"
#include "zyr-player-components/src/ui/player/log_targets.h"
#include "zyr-player-components/src/ui/player/model.h"

namespace zyr_player_components::ui::player {

namespace {

using zyr_player_components::player::Player;
using zyr_player_components::player::PlayerConfig;

using platform::display::number;
using platform::gtk_helpers::keep;

// What the overlay's draw function holds: weak references only.
struct DrawContext {
    // Weak, so a draw that runs after the component has dropped its shared view data or draw
    // callback finds nothing and returns without drawing.
    std::weak_ptr<SharedViewData> view_data;
    std::weak_ptr<SharedDrawCallback> draw_callback;
    // Asks the component to fit the geometry to a new size (main thread).
    std::function<void()> resized;
};

// Locks both weak references and gives up if either is gone. Under the view mutex, it records the
// drawing area's size in the shared view data. It then calls the user's draw callback with the
// cairo context and that data, holding both locks while the callback runs. The view mutex is
// always taken before the callback mutex.
void draw_overlay(GtkDrawingArea*, cairo_t* cr, int width, int height, gpointer user_data) {
    auto* context = static_cast<DrawContext*>(user_data);
    std::shared_ptr<SharedDrawCallback> callback = context->draw_callback.lock();
    std::shared_ptr<SharedViewData> view = context->view_data.lock();
    if (!callback || !view) return;
    ZLOG_TRACE(kWidgetTarget, "Drawing func called... w=" + std::to_string(width) + " h=" + std::to_string(height));
    std::lock_guard view_lock(view->mutex);
    // The area always starts at the drawing area's origin; only its size changes, e.g. {0, 0, 800,
    // 450} after the window is made 800×450.
    const std::optional<GstVideoRectangle> area = GstVideoRectangle{0, 0, width, height};
    if (!same_rect(view->data.drawing_area_rect, area)) {
        // The first size recorded is not a resize, since no geometry has been fitted to an earlier
        // size, so no ViewResized is sent for it.
        const bool first = !view->data.drawing_area_rect;
        view->data.drawing_area_rect = area;
        // The area follows the view (window resize, full screen, side pane): the
        // geometry must be fitted again, or the overlay slides off the video.
        if (!first && context->resized) context->resized();
    }
    // Held while the callback runs, so the callback cannot be replaced in the middle of a draw.
    std::lock_guard callback_lock(callback->mutex);
    if (callback->callback) callback->callback(cr, view->data);
}

// Destroy notify of the draw func: GTK calls it when the draw func is replaced or the area is
// finalized, which deletes the context the constructor allocated.
void destroy_draw_context(gpointer user_data) { delete static_cast<DrawContext*>(user_data); }

// Reads the sink's "paintable" property. g_object_get hands out a new reference, which take adopts
// so the Ref releases it; a sink without a paintable gives an empty Ref.
Ref<GdkPaintable> paintable_of(const Player& player) {
    GdkPaintable* paintable = nullptr;
    g_object_get(player.sink(), "paintable", &paintable, nullptr);
    return Ref<GdkPaintable>::take(paintable);
}

// The engine's messages go to the component's command mailbox through try_send.
platform::Result<std::unique_ptr<Player>> build_engine(const PlayerConfig& config,
                                                       const PlayerComponentModel::Sender& sender) {
    return Player::create(config, [commands = sender.command_sender()](PlayerMessage message) {
        // A component that is gone drops the message.
        commands.try_send(std::move(message));
    });
}

// A local file by its name, any other location as it is.
std::string shown_name(const std::string& uri) {
    // Only a location starting with '/' is cut to its last component, e.g. "/media/clips/a.mkv"
    // gives "a.mkv"; an empty location or a network URI comes back unchanged.
    const std::string location = zyr_player_components::player::displayed_location(uri);
    if (location.empty() || location.front() != '/') return location;
    return std::filesystem::path(location).filename().string();
}

// Formats an optional name for the log as Some("grab") or None.
std::string quoted(const std::optional<std::string>& name) { return name ? "Some(\"" + *name + "\")" : "None"; }

// Puts the same cursor on every widget in cursor_widgets; a missing name passes null, which resets
// each widget to its default cursor.
void set_on_widgets(const ViewData& view, const std::optional<std::string>& name) {
    for (const auto& widget : view.cursor_widgets)
        gtk_widget_set_cursor_from_name(widget.get(), name ? name->c_str() : nullptr);
}

// The sink scales each frame to the size the picture is shown at, off the main thread.
void tell_sink_shown_size(GtkPicture* picture, const ViewData& view) {
    // Does nothing when the picture has no paintable or it is not the sink's video paintable.
    // Without a video rectangle it passes 0×0, and it passes the widget's scale factor so the
    // frame can be scaled in device pixels.
    GdkPaintable* paintable = gtk_picture_get_paintable(picture);
    if (!paintable || !ZYR_IS_VIDEO_PAINTABLE(paintable)) return;
    platform::paintable_sink::video_paintable_set_shown_size(
        ZYR_VIDEO_PAINTABLE(paintable), view.video_rect ? view.video_rect->w : 0,
        view.video_rect ? view.video_rect->h : 0, gtk_widget_get_scale_factor(GTK_WIDGET(picture)));
}

}  // namespace

// The root is an empty overlay; the constructor fills it.
GtkOverlay* PlayerComponentModel::init_root() { return GTK_OVERLAY(gtk_overlay_new()); }

// Builds the engine first and reports Initialized with or without its error; after a failure the
// view is still built, with an empty picture. It then nests the widgets: root overlay, then
// scrolled window, then inner overlay holding the picture with the drawing area above it. A notice
// box is overlaid on the root, and the drag, scroll and motion controllers on the scrolled window
// forward their events into the component's input.
PlayerComponentModel::PlayerComponentModel(PlayerComponentInit init, GtkOverlay* root, const Sender& sender)
    : show_osd_(init.show_osd), load_bound_(init.load_bound), root_(Ref<GtkOverlay>::ref(root)) {
    config_.video_stream_combiner = init.video_stream_combiner;
    config_.accurate_seek = init.accurate_seek;
    draw_callback_->callback = std::move(init.draw_callback);

    auto engine = build_engine(config_, sender);
    if (engine) {
        player_ = std::move(engine).value();
        sender.output(player_output::Initialized{std::nullopt});
    } else {
        sender.output(player_output::Initialized{std::move(engine).error()});
    }

    // External policy shows no scrollbars, but the adjustments still scroll the content, and the
    // zoom code moves them itself.
    scrolled_ = keep<GtkScrolledWindow>(gtk_scrolled_window_new());
    gtk_scrolled_window_set_policy(scrolled_.get(), GTK_POLICY_EXTERNAL, GTK_POLICY_EXTERNAL);
    gtk_widget_set_hexpand(GTK_WIDGET(scrolled_.get()), TRUE);
    gtk_widget_set_vexpand(GTK_WIDGET(scrolled_.get()), TRUE);
    gtk_overlay_set_child(root, GTK_WIDGET(scrolled_.get()));

    inner_ = keep<GtkOverlay>(gtk_overlay_new());
    gtk_scrolled_window_set_child(scrolled_.get(), GTK_WIDGET(inner_.get()));

    picture_ = keep<GtkPicture>(gtk_picture_new());
    // FILL stretches the paintable over the picture's whole allocation, so the picture's size, set
    // by the zoom code's size requests, decides the shown size.
    gtk_picture_set_content_fit(picture_.get(), GTK_CONTENT_FIT_FILL);
    gtk_overlay_set_child(inner_.get(), GTK_WIDGET(picture_.get()));

    drawing_area_ = keep<GtkDrawingArea>(gtk_drawing_area_new());
    // Hidden until view() finds a paused, playing or buffering state with the overlay enabled.
    gtk_widget_set_visible(GTK_WIDGET(drawing_area_.get()), FALSE);
    gtk_widget_set_hexpand(GTK_WIDGET(drawing_area_.get()), TRUE);
    gtk_widget_set_vexpand(GTK_WIDGET(drawing_area_.get()), TRUE);
    // Targetable so the drag and motion controllers from init, added to it below, receive events.
    gtk_widget_set_can_target(GTK_WIDGET(drawing_area_.get()), TRUE);
    // Freed by destroy_draw_context when GTK drops the draw func. Its resize callback uses
    // try_send, so a resize reported after the input is closed is dropped.
    auto* context = new DrawContext{view_data_, draw_callback_, [input = sender.input_sender()] {
                                        input.try_send(player_input::PrivateMessage{player_private::ViewResized{}});
                                    }};
    gtk_drawing_area_set_draw_func(drawing_area_.get(), draw_overlay, context, destroy_draw_context);
    // gtk_widget_add_controller takes ownership of the reference it is given; release() hands one
    // over from a Ref.
    if (init.drag_controller)
        gtk_widget_add_controller(GTK_WIDGET(drawing_area_.get()),
                                  Ref<GtkEventController>(init.drag_controller).release());
    if (init.motion_controller)
        gtk_widget_add_controller(GTK_WIDGET(drawing_area_.get()),
                                  Ref<GtkEventController>(init.motion_controller).release());
    gtk_overlay_add_overlay(inner_.get(), GTK_WIDGET(drawing_area_.get()));

    GtkWidget* notice = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    notice_ = keep<GtkWidget>(notice);
    gtk_widget_set_visible(notice, FALSE);
    gtk_widget_add_css_class(notice, "osd");
    gtk_widget_set_hexpand(notice, TRUE);
    gtk_widget_set_vexpand(notice, TRUE);
    // Not targetable, so the notice never takes clicks or scrolls from the video below it.
    gtk_widget_set_can_target(notice, FALSE);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_widget_set_hexpand(column, TRUE);
    gtk_widget_set_vexpand(column, TRUE);
    gtk_widget_set_halign(column, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(column, GTK_ALIGN_CENTER);
    // Starts with the buffering text; view() rewrites the label on each refresh.
    notice_label_ = keep<GtkLabel>(gtk_label_new(localization::tr("buffering").c_str()));
    gtk_widget_add_css_class(GTK_WIDGET(notice_label_.get()), "title-4");
    spinner_ = keep<GtkSpinner>(gtk_spinner_new());
    gtk_widget_set_size_request(GTK_WIDGET(spinner_.get()), 20, 20);
    gtk_box_append(GTK_BOX(column), GTK_WIDGET(notice_label_.get()));
    gtk_box_append(GTK_BOX(column), GTK_WIDGET(spinner_.get()));
    gtk_box_append(GTK_BOX(notice), column);
    gtk_overlay_add_overlay(root, notice);

    // Needs picture_, built above, and sets the paintable whose intrinsic size the zoom geometry
    // reads.
    show_paintable();
    {
        std::lock_guard lock(view_data_->mutex);
        // The widgets set_cursor and set_custom_cursor act on. They are filled under the view lock
        // because draw_overlay reads the same data.
        view_data_->data.cursor_widgets = {Ref<GtkWidget>::ref(GTK_WIDGET(root)),
                                           Ref<GtkWidget>::ref(GTK_WIDGET(drawing_area_.get())),
                                           Ref<GtkWidget>::ref(GTK_WIDGET(picture_.get()))};
    }

    auto input = sender.input_sender();
    // Uses send, not try_send. These handlers are the first thing the destructor disconnects, so
    // they only fire while the component lives.
    auto send_private = [input](PlayerComponentPrivateMessage message) {
        input.send(player_input::PrivateMessage{std::move(message)});
    };
    drag_ = Ref<GtkGesture>::ref_sink(gtk_gesture_drag_new());
    // Button 1 only: the primary button drags the zoomed picture.
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(drag_.get()), 1);
    connections_.push_back(
        platform::gobj::connect(drag_.get(), "drag-begin", [send_private](GtkGestureDrag*, double x, double y) {
            ZLOG_TRACE(kWidgetTarget, "Scrolling: Drag begin x=" + number(x) + " y=" + number(y));
            send_private(player_private::DragBegin{x, y});
        }));
    connections_.push_back(
        platform::gobj::connect(drag_.get(), "drag-update", [send_private](GtkGestureDrag*, double x, double y) {
            send_private(player_private::DragUpdate{x, y});
        }));
    connections_.push_back(
        platform::gobj::connect(drag_.get(), "drag-end", [send_private](GtkGestureDrag*, double x, double y) {
            send_private(player_private::DragEnd{x, y});
        }));
    scroll_ = Ref<GtkEventController>::ref_sink(gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_VERTICAL));
    connections_.push_back(platform::gobj::connect(scroll_.get(), "scroll",
                                                   [input](GtkEventControllerScroll*, double, double dy) -> gboolean {
                                                       // Each wheel step up zooms in by 0.2, each step down out by 0.2.
                                                       input.send(player_input::SetZoomRelative{dy / 10.0 * -2.0});
                                                       // Returning TRUE keeps the wheel event from also
                                                       // scrolling the scrolled window's content.
                                                       return TRUE;
                                                   }));
    motion_ = Ref<GtkEventController>::ref_sink(gtk_event_controller_motion_new());
    connections_.push_back(
        platform::gobj::connect(motion_.get(), "motion", [send_private](GtkEventControllerMotion*, double x, double y) {
            send_private(player_private::MotionDetected{x, y});
        }));
    // The controllers sit on the scrolled window, so pointer coordinates are in its frame, the one
    // apply_zoom translates into the picture.
    gtk_widget_add_controller(GTK_WIDGET(scrolled_.get()), GTK_EVENT_CONTROLLER(Ref<GtkGesture>(drag_).release()));
    gtk_widget_add_controller(GTK_WIDGET(scrolled_.get()), Ref<GtkEventController>(scroll_).release());
    gtk_widget_add_controller(GTK_WIDGET(scrolled_.get()), Ref<GtkEventController>(motion_).release());

    // The view's size decides the letter-box and zoom geometry.
    auto resized = [input](GObject*, GParamSpec*) {
        // A page-size change on either adjustment means the visible area changed size; try_send
        // drops the message once the input is closed.
        input.try_send(player_input::PrivateMessage{player_private::ViewResized{}});
    };
    connections_.push_back(
        platform::gobj::connect(gtk_scrolled_window_get_hadjustment(scrolled_.get()), "notify::page-size", resized));
    connections_.push_back(
        platform::gobj::connect(gtk_scrolled_window_get_vadjustment(scrolled_.get()), "notify::page-size", resized));
    // Applies the initial visibility of the drawing area and notice, and the notice text.
    view();
}

// Order: disconnect the handlers, end the wait, detach the draw func, then let the engine go
// either by dropping it or by releasing it and waiting within release_bound.
PlayerComponentModel::~PlayerComponentModel() {
    // Handlers go before the widgets, so nothing is sent into a closed mailbox.
    connections_.clear();
    end_wait();
    // Detaching the draw func makes GTK run destroy_draw_context, freeing the context here rather
    // than when the widget is finalized.
    gtk_drawing_area_set_draw_func(drawing_area_.get(), nullptr, nullptr, nullptr);
    // An engine the quit gave up had its bound already (the quit waited for its
    // stop): waiting once more for its pipeline would only add a second bound to
    // the end of the program. Any other engine, even one still starting a file,
    // plays on until its release stops it, and is waited for (within the bound).
    if (engine_given_up_ && player_) {
        ZLOG_WARN(kModelTarget, "The player has not answered for '" + uri_ + "'; its pipeline is left behind");
        player_.reset();
        return;
    }
    // The window is gone: the engine's pipeline may be waited for before the program ends.
    zyr_player_components::player::Player::release_and_wait(std::move(player_), Player::release_bound);
}

// Without an engine the picture is cleared rather than left showing an old sink's paintable.
void PlayerComponentModel::show_paintable() {
    if (!player_) {
        gtk_picture_set_paintable(picture_.get(), nullptr);
        return;
    }
    gtk_picture_set_paintable(picture_.get(), paintable_of(*player_).get());
}

// A new engine with the offsets last set; the picture shows its sink.
void PlayerComponentModel::reload_engine(const Sender& sender) {
    auto engine = build_engine(config_, sender);
    // The new engine knows nothing of the old one's media (load numbers go on),
    // and has no file to stop.
    media_info_.reset();
    pending_track_.reset();
    stop_before_.reset();
    // Checked before player_ is replaced. engine_replaced_ stays set once any engine has been
    // swapped out; reloading when there was no engine leaves it as it was.
    reload_failed_ = !engine;
    engine_replaced_ = engine_replaced_ || player_ != nullptr;
    if (engine) {
        player_ = std::move(engine).value();
    } else {
        player_.reset();
        sender.output(player_output::Error{std::move(engine).error()});
    }
    // The picture follows the new sink, or is cleared when the build failed.
    show_paintable();
}

void PlayerComponentModel::queue_overlay_redraw() { gtk_widget_queue_draw(GTK_WIDGET(drawing_area_.get())); }

// Recomputes the rectangles for the current zoom against the present paintable and view size, and
// tells the sink the shown size, without moving the viewport.
void PlayerComponentModel::reapply_geometry() {
    std::lock_guard lock(view_data_->mutex);
    ViewData& view = view_data_->data;
    if (view.zoom <= 0.0) return;  // nothing zoomed yet
    const GdkPaintable* paintable = gtk_picture_get_paintable(picture_.get());
    // A missing paintable passes a 0×0 intrinsic size to compute_view_geometry.
    const ViewGeometry geometry = compute_view_geometry(
        view.zoom, paintable ? gdk_paintable_get_intrinsic_width(const_cast<GdkPaintable*>(paintable)) : 0,
        paintable ? gdk_paintable_get_intrinsic_height(const_cast<GdkPaintable*>(paintable)) : 0,
        gtk_widget_get_width(GTK_WIDGET(scrolled_.get())), gtk_widget_get_height(GTK_WIDGET(scrolled_.get())));
    view.paintable_rect = geometry.paintable_rect;
    view.view_rect = geometry.view_rect;
    view.video_rect = geometry.video_rect;
    tell_sink_shown_size(picture_.get(), view);
    // At zoom 1 no size request is set here, so whatever request the picture already has stays.
    if (view.zoom != 1.0 && view.video_rect)
        gtk_widget_set_size_request(GTK_WIDGET(picture_.get()), view.video_rect->w, view.video_rect->h);
    queue_overlay_redraw();
}

// Clamps the request with bounded_zoom, recomputes the rectangles and tells the sink the new shown
// size. At zoom 1 the picture goes back to fitting the view, with the default cursor. Otherwise it
// gets the zoomed size and the grab cursor. When a pointer position is known, the adjustments
// shift so the point under the pointer stays in place.
void PlayerComponentModel::apply_zoom(std::optional<double> requested) {
    std::lock_guard lock(view_data_->mutex);
    ViewData& view = view_data_->data;
    const double old_zoom = view.zoom;
    const double zoom = bounded_zoom(requested);
    ZLOG_TRACE(kWidgetTarget, "New zoom: " + number(zoom));

    GdkPaintable* paintable = gtk_picture_get_paintable(picture_.get());
    GtkWidget* scrolled = GTK_WIDGET(scrolled_.get());
    const ViewGeometry geometry =
        compute_view_geometry(zoom, paintable ? gdk_paintable_get_intrinsic_width(paintable) : 0,
                              paintable ? gdk_paintable_get_intrinsic_height(paintable) : 0,
                              gtk_widget_get_width(scrolled), gtk_widget_get_height(scrolled));
    view.zoom = zoom;
    view.paintable_rect = geometry.paintable_rect;
    view.view_rect = geometry.view_rect;
    view.video_rect = geometry.video_rect;
    tell_sink_shown_size(picture_.get(), view);

    GtkWidget* picture = GTK_WIDGET(picture_.get());
    if (zoom == 1.0) {
        // A 0×0 request removes the minimum, letting the picture take the scrolled window's size.
        gtk_widget_set_size_request(picture, 0, 0);
        set_cursor(view, std::nullopt);
        return;
    }
    GtkAdjustment* h = gtk_scrolled_window_get_hadjustment(scrolled_.get());
    GtkAdjustment* v = gtk_scrolled_window_get_vadjustment(scrolled_.get());
    set_cursor(view, "grab");
    // The grab cursor is set before this return, so it shows even when nothing can be sized yet.
    if (!view.video_rect) return;  // no picture or no view size yet: nothing to size
    const GstVideoRectangle r = *view.video_rect;
    ZLOG_TRACE(kWidgetTarget, "paintable rectangle: " + rect_text(view.paintable_rect));
    ZLOG_TRACE(kWidgetTarget, "view rectangle: " + rect_text(view.view_rect));
    ZLOG_TRACE(kWidgetTarget, "scrolled window: ha_upper=" + number(gtk_adjustment_get_upper(h)) +
                                  " va_upper=" + number(gtk_adjustment_get_upper(v)));
    ZLOG_TRACE(kWidgetTarget, "Zoom video to " + rect_text(r));
    gtk_widget_set_size_request(picture, r.w, r.h);
    // Without a known pointer position, the picture is resized but the viewport is not moved.
    if (!pointer_) return;
    // The upper bounds are raised before the values are set, since an adjustment clamps its value
    // to upper minus page size.
    gtk_adjustment_set_upper(h, r.w);
    gtk_adjustment_set_upper(v, r.h);
    graphene_point_t in_view =
        GRAPHENE_POINT_INIT(static_cast<float>(pointer_->first), static_cast<float>(pointer_->second));
    graphene_point_t in_picture;
    if (!gtk_widget_compute_point(scrolled, picture, &in_view, &in_picture)) platform::fatal("Cannot translate x/y");
    // The first zoom starts from the fitted picture, whose zoom is 1.
    const double base = old_zoom > 0.0 ? old_zoom : 1.0;
    const double px = in_picture.x;
    const double py = in_picture.y;
    // Keeps the picture point under the pointer fixed. With that point at x=100 in the picture and
    // zoom going from 1 to 2, the point moves to 200, so the value rises by -(100 - 200) = 100.
    gtk_adjustment_set_value(h, gtk_adjustment_get_value(h) - (px - px * zoom / base));
    gtk_adjustment_set_value(v, gtk_adjustment_get_value(v) - (py - py * zoom / base));
    ZLOG_TRACE(kWidgetTarget, "└── move viewport to x=" + number(gtk_adjustment_get_value(h)) +
                                  " y=" + number(gtk_adjustment_get_value(v)));
}

// Records the name as the current cursor, so set_custom_cursor can return to it.
void PlayerComponentModel::set_cursor(ViewData& view, std::optional<std::string> name) {
    ZLOG_DEBUG(kModelTarget, "Video view set cursor: " + quoted(name));
    set_on_widgets(view, name);
    view.current_cursor = std::move(name);
}

// A custom cursor is shown without being recorded; passing no name restores the recorded cursor,
// e.g. "grab" while zoomed, or the default.
void PlayerComponentModel::set_custom_cursor(ViewData& view, std::optional<std::string> name) {
    if (name) {
        ZLOG_DEBUG(kModelTarget, "Video view set custom cursor: " + *name);
        set_on_widgets(view, name);
    } else {
        ZLOG_DEBUG(kModelTarget, "Video view reset current cursor: " + quoted(view.current_cursor));
        set_on_widgets(view, view.current_cursor);
    }
}

// Sets the drawing area's and notice's visibility and the notice text from state_, awaited_,
// stop_before_, seeking_ and the overlay and OSD flags. It reads no view data, so it takes no
// lock.
void PlayerComponentModel::view() {
    const bool shown =
        state_ == PlaybackState::Paused || state_ == PlaybackState::Playing || state_ == PlaybackState::Buffering;
    gtk_widget_set_visible(GTK_WIDGET(drawing_area_.get()), shown && overlay_visible_);
    // While the engine has not answered, the window says for which file it
    // waits: the controls the switch greys out have a reason on screen.
    const bool notice = (state_ == PlaybackState::Buffering || awaited_ != Awaited::Nothing) && show_osd_;
    gtk_widget_set_visible(notice_.get(), notice);
    std::string text;
    // A load that must first stop the previous file names that file, not the one still to come.
    if (awaited_ == Awaited::Load && stop_before_)
        text = localization::tr("waiting-to-stop", {{"file", shown_name(*stop_before_)}});
    else if (awaited_ == Awaited::Load)
        text = localization::tr("waiting-to-start", {{"file", shown_name(uri_)}});
    else if (awaited_ == Awaited::Stop)
        text = localization::tr("waiting-to-stop", {{"file", shown_name(uri_)}});
    else
        text = localization::tr(seeking_ ? "seeking" : "buffering");
    gtk_label_set_text(notice_label_.get(), text.c_str());
    // The spinner spins only while the notice is shown.
    gtk_spinner_set_spinning(spinner_.get(), notice);
}

}  // namespace zyr_player_components::ui::player
