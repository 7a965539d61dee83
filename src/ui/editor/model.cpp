/*
 * Turns the editor panel's input messages into changes of its edit points, crop fields and job
 * phase. update logs each input and dispatches it; point inputs adjust the start and end so
 * neither crosses the other, then queue an Update that orders them and caches their file positions
 * for display. point_repairs turns a playlist change into such inputs for the caller to send.
 * Private messages carry the job's steps: the destination answer starts extraction, and each
 * step's report is checked against the preparing job's number. Render results arrive through
 * update_cmd and end in finish or fail.
 */
#include "src/ui/editor/model.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/component/overloaded.h"
#include "platform/display/display.h"
#include "platform/log/log.h"
#include "src/application/editor/service/types.h"

namespace zyr_player::ui::editor {

namespace {

// Same target as the job code's, so the panel's log lines share one name.
constexpr const char* kTarget = "zyr_player::ui::editor::widget";

using platform::component::Overloaded;
using zyr_player_components::ui::playlist::PlaylistChange;
namespace edit_list = application::editor::edit_list;

// Pango markup that sets the text in a monospace font; the text is inserted as given.
std::string monospace(const std::string& text) { return "<span font_desc=\"monospace\">" + text + "</span>"; }

// Trace form of an optional string: Some("text") when set, None otherwise.
std::string optional_text(const std::optional<std::string>& v) { return v ? "Some(\"" + *v + "\")" : "None"; }

// Same Some(...)/None form for an edit point, using the edit list's debug text for the point
// itself.
std::string optional_point_text(const std::optional<FileEditPoint>& p) {
    return p ? "Some(" + edit_list::debug_string(*p) + ")" : "None";
}

// Both points set and the end's entry before the start's.
bool crossed_entries(const EditPoints& points, const PositionOf& position_of) {
    // Compares current playlist positions, not times: a start at position 4 and an end at position
    // 2 count as crossed, and a missing point never does.
    return points.start && points.end && position_of(points.end->index) < position_of(points.start->index);
}

// Equal entry indexes only; the callers compare the times.
bool same_entry(const EditPoints& points) {
    return points.start && points.end && points.start->index == points.end->index;
}

}  // namespace

// The PositionOf that update and on_update pass in: the entry's current place in the playlist.
std::size_t current_position(const PlaylistEntryIndex& index) { return index.current_index(); }

// The new start wins. If the end now lies in an earlier entry, it keeps its entry but takes the
// start's time, and order_points later swaps the two. Within one entry, a start at 30 s over an
// end at 20 s moves the end to 30 s. Clearing the start changes nothing else.
void set_start_point(EditPoints& points, std::optional<FileEditPoint> point, const PositionOf& position_of) {
    points.start = std::move(point);
    if (crossed_entries(points, position_of))
        points.end->time = points.start->time;
    else if (same_entry(points) && points.start->time > points.end->time)
        points.end->time = points.start->time;
}

// Mirror of set_start_point: the new end wins and the start gives way, so an end set at 10 s under
// a start at 25 s in the same entry moves the start to 10 s.
void set_end_point(EditPoints& points, std::optional<FileEditPoint> point, const PositionOf& position_of) {
    points.end = std::move(point);
    if (crossed_entries(points, position_of))
        points.start->time = points.end->time;
    else if (same_entry(points) && points.start->time > points.end->time)
        points.start->time = points.end->time;
}

// Swaps the whole points, entries and times, only when their entries are in the wrong order; two
// points in one entry stay put, since the setters keep their times in order.
void order_points(EditPoints& points, const PositionOf& position_of) {
    if (crossed_entries(points, position_of)) std::swap(*points.start, *points.end);
}

// One-based file number for the label, 0 when there is no position: position 2 shows 3.
std::string file_number_markup(std::optional<std::size_t> position) {
    return monospace(std::to_string(position ? *position + 1 : 0));
}

std::string point_time_markup(const std::optional<FileEditPoint>& point) {
    // Fractions are dropped, so 3725.8 s shows as 1:02:05.000000000; the nanosecond digits are
    // always zero and hours are not wrapped.
    double seconds = point ? std::trunc(point->time) : 0.0;
    // NaN, infinite and negative times show as 0:00:00.
    if (!std::isfinite(seconds) || seconds < 0.0) seconds = 0.0;
    const auto whole = static_cast<unsigned long long>(seconds);
    char text[64];
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu.000000000", whole / 3600, (whole / 60) % 60, whole % 60);
    return monospace(text);
}

// Corners are the origin and the origin plus the size, so x 10 and width 100 give 10 to 110 before
// even_pixels adjusts them; start_extraction crops with this.
Rectangle crop_rect(double x, double y, double width, double height) {
    return application::editor::even_pixels(Rectangle({x, y}, {x + width, y + height}));
}

// Returns the inputs that bring the points back in line with the playlist after a change; nothing
// is changed here, and the caller sends them.
std::vector<EditorComponentInput> point_repairs(PlaylistChange change, const EditPoints& points,
                                                const std::vector<PlaylistEntryInfo>& entries,
                                                const PositionOf& position_of) {
    std::vector<EditorComponentInput> out;
    const std::size_t n = entries.size();
    switch (change) {
        case PlaylistChange::Added:
        // Positions may have shifted, so only the ordering and the file numbers are recomputed.
        case PlaylistChange::Reordered: out.emplace_back(editor_input::Update{}); break;
        case PlaylistChange::Removed:
            // A start whose position is at or past the new count goes to the first entry at 0 s,
            // or is cleared when the list is empty.
            if (points.start && position_of(points.start->index) >= n)
                out.emplace_back(editor_input::SetStartPoint{
                    n > 0 ? std::optional<FileEditPoint>(FileEditPoint{entries.front().index, 0.0}) : std::nullopt});
            // An out-of-range end goes to the last entry at its duration, or 0 s when that is
            // unknown; with three entries left, an end at position 4 moves to the third entry's
            // end.
            if (points.end && position_of(points.end->index) >= n)
                out.emplace_back(
                    editor_input::SetEndPoint{n > 0 ? std::optional<FileEditPoint>(FileEditPoint{
                                                          entries.back().index, entries.back().duration.value_or(0.0)})
                                                    : std::nullopt});
            // Update is appended after any repairs in the returned list.
            out.emplace_back(editor_input::Update{});
            break;
        // No Update is appended here, because the SetStartPoint and SetEndPoint handlers queue one
        // themselves.
        case PlaylistChange::Updated: {
            // A file found shorter than thought pulls a point inside it back to its end.
            auto shortened = [&](const FileEditPoint& p) -> std::optional<FileEditPoint> {
                const std::size_t at = position_of(p.index);
                // The point is left alone when its entry is out of range, the duration is unknown,
                // or the point is not strictly past it; a NaN time is left alone too. With a
                // duration of 40 and a point at 55, the point becomes 40.
                if (at >= n || !entries[at].duration || !(*entries[at].duration < p.time)) return std::nullopt;
                // Takes the index of the entry at that position, with its duration as the time.
                return FileEditPoint{entries[at].index, *entries[at].duration};
            };
            if (points.start)
                if (auto p = shortened(*points.start)) out.emplace_back(editor_input::SetStartPoint{std::move(p)});
            if (points.end)
                if (auto p = shortened(*points.end)) out.emplace_back(editor_input::SetEndPoint{std::move(p)});
            break;
        }
    }
    // Empty when an update shortened nothing.
    return out;
}

// One-line trace text for an input, naming the variant and some of its fields; job numbers are not
// included.
std::string debug_string(const EditorComponentInput& input) {
    using namespace editor_private;
    auto private_text = [](const EditorComponentPrivate& m) -> std::string {
        return std::visit(
            Overloaded{
                [](const SetStartPoint&) -> std::string { return "SetStartPoint"; },
                [](const SetEndPoint&) -> std::string { return "SetEndPoint"; },
                [](const SetX&) -> std::string { return "SetX"; },
                [](const SetY&) -> std::string { return "SetY"; },
                [](const SetWidth&) -> std::string { return "SetWidth"; },
                [](const SetHeight&) -> std::string { return "SetHeight"; },
                [](const DestinationDialogCancel&) -> std::string { return "DestinationDialogCancel"; },
                [](const DestinationDialogAccept& a) -> std::string {
                    return "DestinationDialogAccept(\"" + a.path.string() + "\")";
                },
                [](const ProcessedFiles& p) -> std::string {
                    return "ProcessedFiles(" + std::to_string(p.file_number) + ", " + std::to_string(p.n_files) + ")";
                },
                [](const ExtractedStreamsReady&) -> std::string { return "ExtractedStreamsReady"; },
                [](const QueryAssets&) -> std::string { return "QueryAssets"; },
                [](const EditorAssetsReady& a) -> std::string {
                    // Null assets print as None.
                    return "EditorAssetsReady(" +
                           (a.assets ? application::editor::service::debug_form(*a.assets) : std::string("None")) + ")";
                },
                [](const PulseProgress&) -> std::string { return "PulseProgress"; },
                [](const RenderingProgress& r) -> std::string {
                    return "RenderingProgress(" + std::to_string(r.position) + ", " + std::to_string(r.duration) + ")";
                },
                [](const Cancel&) -> std::string { return "Cancel"; },
                [](const Error& e) -> std::string { return "Error(" + e.error.full() + ")"; },
                [](const Done&) -> std::string { return "Done"; },
            },
            m);
    };
    return std::visit(
        Overloaded{
            [](const editor_input::SetStartPoint& m) { return "SetStartPoint(" + optional_point_text(m.point) + ")"; },
            [](const editor_input::SetEndPoint& m) { return "SetEndPoint(" + optional_point_text(m.point) + ")"; },
            [](const editor_input::Update&) { return std::string("Update"); },
            [](const editor_input::UpdateCutRect& m) {
                return "UpdateCutRect(" + application::editor::service::debug_form(m.rect) + ")";
            },
            [](const editor_input::Start& m) { return "Start(" + edit_list::debug_string(m.list) + ")"; },
            [&](const editor_input::PrivateMessage& m) { return "PrivateMessage(" + private_text(m.message) + ")"; },
        },
        input);
}

// Entry point for every input; each one is logged at trace level before it is handled.
void EditorComponentModel::update(Input message, const Sender& sender) {
    ZLOG_TRACE(kTarget, "Editor input: " + debug_string(message));
    std::visit(Overloaded{
                   [&](editor_input::SetStartPoint& m) {
                       // Passes current_position so crossing is judged by playlist order; the
                       // queued Update then orders the points and refreshes the file numbers.
                       set_start_point(points_, std::move(m.point), current_position);
                       sender.input(editor_input::Update{});
                   },
                   [&](editor_input::SetEndPoint& m) {
                       set_end_point(points_, std::move(m.point), current_position);
                       sender.input(editor_input::Update{});
                   },
                   [&](editor_input::Update&) { on_update(); },
                   [&](editor_input::UpdateCutRect& m) {
                       // The rectangle's minimum corner and size are stored as given; crop_rect
                       // evens them when a destination is accepted.
                       x_.value = m.rect.min.x;
                       y_.value = m.rect.min.y;
                       width_.value = m.rect.width();
                       height_.value = m.rect.height();
                   },
                   [&](editor_input::Start& m) { start(std::move(m.list)); },
                   [&](editor_input::PrivateMessage& m) { on_private(std::move(m.message), sender); },
               },
               message);
}

void EditorComponentModel::on_update() {
    // Ordering comes first, so start_file_ and end_file_ match the swapped points.
    order_points(points_, current_position);
    auto position = [](const std::optional<FileEditPoint>& p) -> std::optional<std::size_t> {
        // A missing point, or one whose entry was removed, has no position and shows as file 0.
        if (!p || p->index.is_removed()) return std::nullopt;
        return p->index.current_index();
    };
    start_file_ = position(points_.start);
    end_file_ = position(points_.end);
}

// Opens the destination dialog for a list; the job itself begins only when a destination is
// accepted.
void EditorComponentModel::start(EditList list) {
    // One job at a time: the rendering dialog is modal, but the action is also
    // reachable over D-Bus and a window manager may ignore modality.
    if (busy()) {
        ZLOG_DEBUG(kTarget, "Editor start ignored: job " + std::to_string(running_job()) + " runs");
        return;
    }
    // The loop only logs: each file's geometry rectangles are merged into one bounding box for the
    // trace line, and a file without geometry logs a default rectangle.
    for (const auto& file : list.files) {
        Rectangle bounds;
        for (std::size_t i = 0; i < file.geometry.size(); ++i)
            bounds = i == 0 ? file.geometry[i] : application::editor::bounding(bounds, file.geometry[i]);
        ZLOG_TRACE(kTarget, "Edit file: uri=" + file.uri +
                                " recorder_machine_id=" + optional_text(file.recorder_machine_id) +
                                " current_uuid=" + optional_text(file.current_uuid) + " previous_uuid=" +
                                optional_text(file.previous_uuid) + " next_uuid=" + optional_text(file.next_uuid) +
                                " geometry=" + application::editor::service::debug_form(bounds));
    }
    // Choosing holds the list until the save dialog answers with DestinationDialogAccept or
    // DestinationDialogCancel.
    phase_.emplace<job_phase::Choosing>(job_phase::Choosing{std::move(list)});
    // Both dialogs are modal over the window the panel sits in.
    if (GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(root_.get())); root && GTK_IS_WINDOW(root)) {
        gtk_native_dialog_set_transient_for(GTK_NATIVE_DIALOG(save_dialog_.widget()), GTK_WINDOW(root));
        gtk_window_set_transient_for(rendering_dialog_.model().window(), GTK_WINDOW(root));
    }
    // The file name the save dialog suggests.
    save_dialog_.emit(platform::component::SaveDialog::SaveAs{"converted.mkv"});
}

// Handles the panel's own messages: widget events, dialog answers and the reports of jobs.
void EditorComponentModel::on_private(EditorComponentPrivate message, const Sender& sender) {
    using namespace editor_private;
    namespace dialog = rendering_dialog::rendering_input;
    namespace state = rendering_dialog::rendering_state;
    // Typed values are taken in whole, even pixels, as the render takes them;
    // the refresh after this message shows the field what it now holds.
    auto read_field = [&](CropField& field, GtkSpinButton* spin, double (*even)(double)) {
        // The spin button's value passes through the given evening function, and the stored result
        // is also what the change output carries.
        field.value = even(gtk_spin_button_get_value(spin));
        return field.value;
    };
    using application::editor::even_pixel;
    using application::editor::even_size;
    std::visit(Overloaded{
                   [&](SetStartPoint&) { sender.output(editor_output::RequestStartPoint{}); },
                   [&](SetEndPoint&) { sender.output(editor_output::RequestEndPoint{}); },
                   [&](SetX&) { sender.output(editor_output::XChanged{read_field(x_, x_field_.get(), even_pixel)}); },
                   [&](SetY&) { sender.output(editor_output::YChanged{read_field(y_, y_field_.get(), even_pixel)}); },
                   [&](SetWidth&) {
                       sender.output(editor_output::WidthChanged{read_field(width_, width_field_.get(), even_size)});
                   },
                   [&](SetHeight&) {
                       sender.output(editor_output::HeightChanged{read_field(height_, height_field_.get(), even_size)});
                   },
                   [&](DestinationDialogCancel&) {
                       // The dialog of a job that runs is not this answer's to hide.
                       if (busy()) {
                           ZLOG_DEBUG(kTarget, "Editor destination dialog cancel ignored: a job runs");
                           return;
                       }
                       // Only a pending choice is dropped: Choosing becomes Idle and the rendering
                       // dialog is hidden.
                       phase_.emplace<job_phase::Idle>();
                       rendering_dialog_.emit(dialog::Hide{});
                   },
                   [&](DestinationDialogAccept& m) { start_extraction(std::move(m.path), sender); },
                   [&](ProcessedFiles& m) {
                       // Reports of a job other than the preparing one are dropped without a log.
                       if (preparing(m.job)) rendering_dialog_.emit(dialog::ProcessedFiles{m.file_number, m.n_files});
                   },
                   [&](ExtractedStreamsReady& m) {
                       // Asset loading is queued as its own message rather than called here;
                       // query_assets checks the job number again when it runs.
                       if (preparing(m.job)) sender.input(editor_input::PrivateMessage{QueryAssets{m.job}});
                   },
                   [&](QueryAssets& m) { query_assets(m.job, sender); },
                   [&](EditorAssetsReady& m) { start_render(m.job, std::move(m.assets), sender); },
                   [&](PulseProgress&) {
                       // A tick that arrives after the job has ended shows nothing.
                       if (busy()) rendering_dialog_.emit(dialog::PulseProgress{});
                   },
                   [&](RenderingProgress& m) {
                       // No job check here, because on_render_progress sends this only for the
                       // render that runs.
                       rendering_dialog_.emit(dialog::State{state::Rendering{m.position, m.duration}});
                   },
                   [&](Cancel&) {
                       // stop() moves to Idle from any phase, so a Cancel during the destination
                       // choice also drops the list.
                       stop();
                       // A step of the job handled between the button and this Cancel may
                       // have shown the dialog again; the job is over, so it goes.
                       rendering_dialog_.emit(dialog::Hide{});
                   },
                   [&](Error& m) { fail(m.job, std::move(m.error), sender); },
                   [&](Done& m) { finish(m.job, sender); },
               },
               message);
}

// Results of the render command. Progress wake-ups read the render's progress slot, and its end
// goes to finish or fail, both of which ignore a job that no longer runs.
void EditorComponentModel::update_cmd(CommandOutput message, const Sender& sender) {
    std::visit(Overloaded{
                   [&](RenderProgressReady& m) { on_render_progress(m.job, sender); },
                   [&](RenderEnded& m) {
                       std::visit(Overloaded{
                                      [&](render::Done&) { finish(m.job, sender); },
                                      [&](render::Error& e) { fail(m.job, std::move(e.error), sender); },
                                  },
                                  m.outcome);
                   },
               },
               message);
}

}  // namespace zyr_player::ui::editor
