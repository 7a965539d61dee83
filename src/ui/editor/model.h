// The clip editor's panel: the start and end points of the cut, number fields
// for the cut rectangle, and the job of one render, from the destination file
// through the extraction of streams and the loading of assets to the render.
//
// The points' rules and texts are plain functions below, so tables can test
// them without a window; the component applies them and shows the result.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/component/component.h"
#include "platform/component/file_dialogs.h"
#include "platform/component/job.h"
#include "platform/error/error.h"
#include "platform/gobj/ref.h"
#include "platform/gobj/signal.h"
#include "src/application/editor/edit_list.h"
#include "src/application/editor/rectangle.h"
#include "src/application/editor/service.h"
#include "src/application/editor/service/render.h"
#include "src/ui/editor/rendering_dialog/model.h"
#include "zyr-player-components/src/ui/playlist/model.h"

namespace zyr_player::ui::editor {

using application::editor::Rectangle;
using application::editor::edit_list::EditList;
using application::editor::edit_list::FileEditPoint;
using application::editor::edit_list::PlaylistEntryIndex;
using platform::component::ComponentSender;
using platform::component::Controller;
using platform::gobj::Ref;
using platform::gobj::SignalConnection;

namespace render = application::editor::service::render;

// ---- The points of the cut, free of widgets ----

// An entry's current place in the playlist; a removed entry lies past every other.
using PositionOf = std::function<std::size_t(const PlaylistEntryIndex&)>;
std::size_t current_position(const PlaylistEntryIndex& index);

struct EditPoints {
    std::optional<FileEditPoint> start;
    std::optional<FileEditPoint> end;
};

// A new start point; an end point it would pass is pulled to its time.
void set_start_point(EditPoints& points, std::optional<FileEditPoint> point, const PositionOf& position_of);
// A new end point; a start point it would pass is pulled to its time.
void set_end_point(EditPoints& points, std::optional<FileEditPoint> point, const PositionOf& position_of);
// The points in playlist order again after the entries moved.
void order_points(EditPoints& points, const PositionOf& position_of);

// "<span font_desc=\"monospace\">3</span>": the file counted from 1, 0 when unset.
std::string file_number_markup(std::optional<std::size_t> position);
// The time cut to whole seconds, as "0:00:05.000000000"; 0 when unset.
std::string point_time_markup(const std::optional<FileEditPoint>& point);

// A row of the playlist as the repairs read it, in playlist order.
struct PlaylistEntryInfo {
    PlaylistEntryIndex index;
    std::optional<double> duration;  // seconds
};

// ---- Messages ----

// Which job of the panel a report belongs to: every job gets the next number,
// so a report of a job that was stopped is known as such. 0 is no job.
using JobId = std::uint64_t;

namespace editor_private {
struct SetStartPoint {};
struct SetEndPoint {};
struct SetX {};
struct SetY {};
struct SetWidth {};
struct SetHeight {};
struct DestinationDialogCancel {};
struct DestinationDialogAccept {
    std::filesystem::path path;
};
struct ProcessedFiles {
    unsigned file_number;
    unsigned n_files;
    JobId job = 0;
};
struct ExtractedStreamsReady {
    JobId job = 0;
};
struct QueryAssets {
    JobId job = 0;
};
struct EditorAssetsReady {
    // Shared: a message is copied into the mailbox, the assets have one owner.
    std::shared_ptr<application::editor::service::EditorAssets> assets;
    JobId job = 0;
};
struct PulseProgress {};
struct RenderingProgress {
    GstClockTime position;
    GstClockTime duration;
};
struct Cancel {};
struct Error {
    platform::Error error;
    JobId job = 0;
};
struct Done {
    JobId job = 0;
};
}  // namespace editor_private

using EditorComponentPrivate =
    std::variant<editor_private::SetStartPoint, editor_private::SetEndPoint, editor_private::SetX, editor_private::SetY,
                 editor_private::SetWidth, editor_private::SetHeight, editor_private::DestinationDialogCancel,
                 editor_private::DestinationDialogAccept, editor_private::ProcessedFiles,
                 editor_private::ExtractedStreamsReady, editor_private::QueryAssets, editor_private::EditorAssetsReady,
                 editor_private::PulseProgress, editor_private::RenderingProgress, editor_private::Cancel,
                 editor_private::Error, editor_private::Done>;

namespace editor_input {
struct SetStartPoint {
    std::optional<FileEditPoint> point;
};
struct SetEndPoint {
    std::optional<FileEditPoint> point;
};
struct Update {};
struct UpdateCutRect {
    Rectangle rect;
};
struct Start {
    EditList list;
};
struct PrivateMessage {
    EditorComponentPrivate message;
};
}  // namespace editor_input

using EditorComponentInput =
    std::variant<editor_input::SetStartPoint, editor_input::SetEndPoint, editor_input::Update,
                 editor_input::UpdateCutRect, editor_input::Start, editor_input::PrivateMessage>;

namespace editor_output {
struct XChanged {
    double value;
};
struct YChanged {
    double value;
};
struct WidthChanged {
    double value;
};
struct HeightChanged {
    double value;
};
struct RequestStartPoint {};
struct RequestEndPoint {};
struct RequestCutAreaAdjustment {};
struct RequestStart {};
struct Done {};
struct Error {
    platform::Error error;
};
}  // namespace editor_output

using EditorComponentOutput =
    std::variant<editor_output::XChanged, editor_output::YChanged, editor_output::WidthChanged,
                 editor_output::HeightChanged, editor_output::RequestStartPoint, editor_output::RequestEndPoint,
                 editor_output::RequestCutAreaAdjustment, editor_output::RequestStart, editor_output::Done,
                 editor_output::Error>;

// "SetStartPoint(Some(FileEditPoint { .. }))", "PrivateMessage(SetX)": for the log.
std::string debug_string(const EditorComponentInput& input);

// What the editor is to be sent when the playlist changed, so its points keep
// naming entries that exist and times within them. `points` are the editor's.
std::vector<EditorComponentInput> point_repairs(zyr_player_components::ui::playlist::PlaylistChange change,
                                                const EditPoints& points, const std::vector<PlaylistEntryInfo>& entries,
                                                const PositionOf& position_of);

// The crop of a render from the number fields, whichever way they point, in
// whole, even pixels.
Rectangle crop_rect(double x, double y, double width, double height);

// One number field: its value and its upper bound.
struct CropField {
    double value;
    double upper;
};

// A main-loop timer that sends the panel PulseProgress every second until it goes.
class PulseTimer {
public:
    explicit PulseTimer(std::function<void()> tick);
    ~PulseTimer();
    PulseTimer(const PulseTimer&) = delete;
    PulseTimer& operator=(const PulseTimer&) = delete;

private:
    guint id_ = 0;
};

// The panel runs one job at a time, and what a job has belongs to its phase:
// nothing of a job can outlive it or be mistaken for the next one's.
namespace job_phase {
struct Idle {};
// The save dialog asks where the render goes.
struct Choosing {
    EditList list;
};
// Streams are extracted and the assets loaded.
struct Preparing {
    JobId job;
    EditList list;
    std::filesystem::path destination;
    // Dropping it cancels the preparation.
    std::optional<application::editor::service::EditorService> service;
    std::optional<PulseTimer> pulse;
};
// The render thread runs; dropping the job cancels it and waits for it.
struct Rendering {
    explicit Rendering(JobId id) : job(id) {}
    JobId job;
    platform::component::Job<render::Progress> render;
};
}  // namespace job_phase
using JobPhase = std::variant<job_phase::Idle, job_phase::Choosing, job_phase::Preparing, job_phase::Rendering>;

// ---- The component ----

class EditorComponentModel {
public:
    using Init = std::monostate;
    using Input = EditorComponentInput;
    using Output = EditorComponentOutput;
    using Root = GtkBox;
    // The render's progress notice and its one result, each naming its job.
    struct RenderProgressReady {
        JobId job;
    };
    struct RenderEnded {
        JobId job;
        render::Outcome outcome;
    };
    using CommandOutput = std::variant<RenderProgressReady, RenderEnded>;
    using Sender = ComponentSender<EditorComponentModel>;

    static GtkBox* init_root();
    EditorComponentModel(std::monostate, GtkBox* root, const Sender& sender);
    ~EditorComponentModel();
    void update(Input message, const Sender& sender);
    void update_cmd(CommandOutput message, const Sender& sender);
    void view();
    void shutdown() { stop(); }

    const std::optional<FileEditPoint>& start_point() const { return points_.start; }
    const std::optional<FileEditPoint>& end_point() const { return points_.end; }
    std::optional<std::size_t> start_file_number() const { return start_file_; }
    std::optional<std::size_t> end_file_number() const { return end_file_; }
    const CropField& x() const { return x_; }
    const CropField& y() const { return y_; }
    const CropField& width() const { return width_; }
    const CropField& height() const { return height_; }
    // A job runs: extraction, asset loading or the render.
    bool busy() const {
        return std::holds_alternative<job_phase::Preparing>(phase_) ||
               std::holds_alternative<job_phase::Rendering>(phase_);
    }
    bool pulsing() const {
        const auto* preparing = std::get_if<job_phase::Preparing>(&phase_);
        return preparing && preparing->pulse.has_value();
    }
    const JobPhase& phase() const { return phase_; }

    // Widgets, for tests that drive the panel.
    GtkSpinButton* x_field() const { return x_field_.get(); }
    GtkSpinButton* y_field() const { return y_field_.get(); }
    GtkSpinButton* width_field() const { return width_field_.get(); }
    GtkSpinButton* height_field() const { return height_field_.get(); }
    GtkButton* start_button() const { return start_button_.get(); }
    GtkButton* set_start_button() const { return set_start_button_.get(); }
    GtkButton* set_end_button() const { return set_end_button_.get(); }
    GtkButton* adjust_button() const { return adjust_button_.get(); }
    GtkLabel* start_file_label() const { return start_file_label_.get(); }
    GtkLabel* start_time_label() const { return start_time_label_.get(); }
    GtkLabel* end_file_label() const { return end_file_label_.get(); }
    GtkLabel* end_time_label() const { return end_time_label_.get(); }
    const rendering_dialog::RenderingDialog& rendering_dialog() const { return rendering_dialog_.model(); }

private:
    void build(GtkBox* root, const Sender& sender);
    void on_private(EditorComponentPrivate message, const Sender& sender);
    void start(EditList list);
    void on_update();
    // The job of one render (job.cpp).
    void start_extraction(std::filesystem::path destination, const Sender& sender);
    void query_assets(JobId job, const Sender& sender);
    void start_render(JobId job, std::shared_ptr<application::editor::service::EditorAssets> assets,
                      const Sender& sender);
    void on_render_progress(JobId job, const Sender& sender);
    // The preparation of `job`, when it is the one that runs.
    job_phase::Preparing* preparing(JobId job);
    // The job that runs (0: none).
    JobId running_job() const;
    void stop();
    void finish(JobId job, const Sender& sender);
    void fail(JobId job, platform::Error error, const Sender& sender);

    EditPoints points_;
    std::optional<std::size_t> start_file_;
    std::optional<std::size_t> end_file_;
    CropField x_;
    CropField y_;
    CropField width_;
    CropField height_;
    JobId last_job_ = 0;

    Ref<GtkBox> root_;
    Ref<GtkButton> set_start_button_;
    Ref<GtkButton> set_end_button_;
    Ref<GtkLabel> start_file_label_;
    Ref<GtkLabel> start_time_label_;
    Ref<GtkLabel> end_file_label_;
    Ref<GtkLabel> end_time_label_;
    Ref<GtkSpinButton> x_field_;
    Ref<GtkSpinButton> y_field_;
    Ref<GtkSpinButton> width_field_;
    Ref<GtkSpinButton> height_field_;
    Ref<GtkButton> adjust_button_;
    Ref<GtkButton> start_button_;
    std::vector<SignalConnection> connections_;
    // Blocked while the view sets the fields, so a refresh reports no change.
    SignalConnection x_changed_;
    SignalConnection y_changed_;
    SignalConnection width_changed_;
    SignalConnection height_changed_;

    Controller<platform::component::SaveDialog> save_dialog_;
    Controller<rendering_dialog::RenderingDialog> rendering_dialog_;
    // Last: a render still going is stopped and joined before anything it was given goes.
    JobPhase phase_;
};

}  // namespace zyr_player::ui::editor
