// App's handlers for the clip editor: the panel, its points and cut rectangle,
// the crop overlay on the video, and the start of a render.
#include "platform/display/display.h"
#include "platform/log/log.h"
#include "src/app/app.h"

namespace zyr_player::app {

namespace {

namespace player_input = zyr_player_components::ui::player::player_input;
namespace playlist_input = zyr_player_components::ui::playlist::playlist_input;
namespace editor_input = ui::editor::editor_input;
namespace edit_list = application::editor::edit_list;
using application::editor::Rectangle;
using edit_list::FileEditPoint;
using zyr_player_components::ui::message_dialog::MessageDialogType;

// The rectangle a number field gives, from the rectangle R the overlay shows.
Rectangle moved_x(const Rectangle& r, double v) { return Rectangle({v, r.min.y}, {v + r.width(), r.max.y}); }
Rectangle moved_y(const Rectangle& r, double v) { return Rectangle({r.min.x, v}, {r.max.x, v + r.height()}); }
Rectangle with_width(const Rectangle& r, double v) { return Rectangle(r.min, {r.min.x + v, r.max.y}); }
Rectangle with_height(const Rectangle& r, double v) { return Rectangle(r.min, {r.max.x, r.min.y + v}); }

}  // namespace

void App::on(msg::ToggleShowEditor, const Sender& sender) { sender.input(msg::EditorShow{!editor_shown_}); }

// Shown, the editor starts out cutting the whole playlist. The overlay on the
// video, where the crop rectangle is drawn, shows with the panel; hidden, it
// takes a drag in progress and its resize cursor with it.
void App::on(msg::EditorShow m, const Sender&) {
    editor_shown_ = m.show;
    if (editor_shown_) {
        const auto& entries = playlist_.model().entries();
        std::optional<FileEditPoint> start;
        std::optional<FileEditPoint> end;
        if (!entries.empty()) {
            start = FileEditPoint{entries.index(0), 0.0};
            const std::size_t last = entries.size() - 1;
            end = FileEditPoint{entries.index(last), entries.get(last).data().duration.value_or(0.0)};
        }
        editor_.sender().try_send(editor_input::SetStartPoint{std::move(start)});
        editor_.sender().try_send(editor_input::SetEndPoint{std::move(end)});
    } else {
        editor_overlay_->hide(*player_.model().view_data());
    }
    player_.sender().try_send(player_input::SetOverlayVisible{editor_shown_});
}

// The cut covers the whole picture, as far as the encoder takes it. The overlay
// shows the same rectangle the editor gets, not the one from before.
void App::on(msg::EditorRequestCutAreaAdjustment, const Sender&) {
    const Rectangle cut = editor_overlay_->adjust_cut_area();
    editor_.sender().try_send(editor_input::UpdateCutRect{cut});
    player_.sender().try_send(player_input::RequestOverlayRedraw{});
}

void App::on(msg::EditorSetStartPoint, const Sender&) {
    const auto& active = playlist_.model().active();
    if (!active) return;
    editor_.sender().try_send(editor_input::SetStartPoint{FileEditPoint{*active, position_}});
}

void App::on(msg::EditorSetEndPoint, const Sender&) {
    const auto& active = playlist_.model().active();
    if (!active) return;
    editor_.sender().try_send(editor_input::SetEndPoint{FileEditPoint{*active, position_}});
}

// The files between the points are checked first; playback stops only for an
// edit that can start, so a refused one leaves the user where they were.
void App::on(msg::EditorStart, const Sender&) {
    const auto& start = editor_.model().start_point();
    const auto& end = editor_.model().end_point();
    // Only a start button with both points set reaches here, or the action that nothing else sends.
    if (!start || !end) {
        ZLOG_DEBUG(kTarget, "Editor start without both points ignored");
        return;
    }
    // One job at a time: the running render keeps its files, and playback and
    // the playlist are not touched for a start that cannot happen.
    if (editor_.model().busy()) {
        ZLOG_DEBUG(kTarget, "Editor start ignored: a render job runs");
        return;
    }
    auto list =
        edit_list::create_edit_list(start->index, end->index, playlist_.model().entries(), start->time, end->time);
    if (!list.ok()) {
        show_message(MessageDialogType::Error, list.error().full());
        return;
    }
    playlist_.sender().try_send(playlist_input::Stop{});
    editor_.sender().try_send(editor_input::Start{std::move(list).value()});
}

void App::on(msg::EditorError m, const Sender&) { show_message(MessageDialogType::Error, m.error.full()); }

void App::on(msg::EditorUpdate, const Sender&) { editor_.sender().try_send(editor_input::Update{}); }

void App::on(msg::EditorRedrawRequest, const Sender&) {
    player_.sender().try_send(player_input::RequestOverlayRedraw{});
}

// A drag changed the cut, which the panel's number fields show.
void App::on(msg::EditorUpdateCutRect m, const Sender&) {
    editor_.sender().try_send(editor_input::UpdateCutRect{m.rect});
}

void App::set_cut_from_field(Rectangle (*change)(const Rectangle&, double), double value) {
    {
        auto& shared = *editor_overlay_->state();
        std::lock_guard lock(shared.mutex);
        // The fields carry their own limits; the rectangle takes them as typed.
        shared.state.set_edit_rect(change(shared.state.edit_rect(), value));
        shared.state.update_handles();
    }
    player_.sender().try_send(player_input::RequestOverlayRedraw{});
}

void App::on(child::EditorXChanged m, const Sender&) { set_cut_from_field(moved_x, m.value); }

void App::on(child::EditorYChanged m, const Sender&) { set_cut_from_field(moved_y, m.value); }

void App::on(child::EditorWidthChanged m, const Sender&) { set_cut_from_field(with_width, m.value); }

void App::on(child::EditorHeightChanged m, const Sender&) { set_cut_from_field(with_height, m.value); }

void App::on(child::EditorRequestStartPoint, const Sender& sender) { sender.input(msg::EditorSetStartPoint{}); }

void App::on(child::EditorRequestEndPoint, const Sender& sender) { sender.input(msg::EditorSetEndPoint{}); }

void App::on(child::EditorRequestCutAreaAdjustment, const Sender& sender) {
    sender.input(msg::EditorRequestCutAreaAdjustment{});
}

void App::on(child::EditorRequestStart, const Sender& sender) { sender.input(msg::EditorStart{}); }

void App::on(child::EditorError m, const Sender& sender) { sender.input(msg::EditorError{std::move(m.error)}); }

void App::repair_editor_points(zyr_player_components::ui::playlist::PlaylistChange change) {
    const auto& entries = playlist_.model().entries();
    std::vector<ui::editor::PlaylistEntryInfo> rows;
    rows.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) rows.push_back({entries.index(i), entries.get(i).data().duration});
    const ui::editor::EditPoints points{editor_.model().start_point(), editor_.model().end_point()};
    for (auto& input : ui::editor::point_repairs(change, points, rows, ui::editor::current_position))
        editor_.sender().try_send(std::move(input));
    using platform::display::number;
    if (points.start)
        ZLOG_DEBUG(kTarget, "start point: index=" + std::to_string(points.start->index.current_index()) +
                                " time=" + number(points.start->time));
    if (points.end)
        ZLOG_DEBUG(kTarget, "end point: index=" + std::to_string(points.end->index.current_index()) +
                                " time=" + number(points.end->time));
}

}  // namespace zyr_player::app
