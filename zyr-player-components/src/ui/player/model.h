// The video view of the main window: it owns the player engine, shows the
// picture zoomable and pannable, lays a drawing area over it on which the
// parent draws, shows a buffering or seeking notice (or the file it waits for
// while the engine has not answered), and turns the engine's messages into its
// outputs.
#pragma once

#include <gst/video/video.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/component/component.h"
#include "platform/error/error.h"
#include "platform/gobj/ref.h"
#include "platform/gobj/signal.h"
#include "zyr-player-components/src/player.h"
#include "zyr-player-components/src/ui/player/geometry.h"

namespace zyr_player_components::ui::player {

using platform::component::ComponentSender;
using platform::gobj::Ref;
using platform::gobj::SignalConnection;
using zyr_player_components::player::AudioTrack;
using zyr_player_components::player::LoadId;
using zyr_player_components::player::PlaybackState;
using zyr_player_components::player::PlayerMessage;

// The view state shared with the overlay's draw function and the parent's
// draw callback, behind one lock. Rectangles are absent until known.
struct ViewData {
    // The widgets that show the view's cursors: the root overlay, the drawing area and the picture.
    std::vector<Ref<GtkWidget>> cursor_widgets;
    std::optional<std::string> current_cursor;           // set by the view itself
    double zoom = 0.0;                                   // 0 until the first zoom, then 1 to 10
    std::optional<GstVideoRectangle> drawing_area_rect;  // (0, 0, w, h) of the drawing area at its last draw
    std::optional<GstVideoRectangle> view_rect;          // (0, 0, w, h) of the scrolled window
    std::optional<GstVideoRectangle> video_dimensions;   // (0, 0, w, h) as the engine reported them
    std::optional<GstVideoRectangle> paintable_rect;     // the paintable's size times the zoom
    std::optional<GstVideoRectangle> video_rect;         // where the video lies in the scrollable area
};

struct SharedViewData {
    std::mutex mutex;
    ViewData data;
};

// Called on every draw of the overlay, with the view data locked.
using DrawCallback = std::function<void(cairo_t*, ViewData&)>;

struct SharedDrawCallback {
    std::mutex mutex;
    DrawCallback callback;
};

struct PlayerComponentInit {
    DrawCallback draw_callback;
    Ref<GstElementFactory> video_stream_combiner;  // see PlayerConfig
    Ref<GtkEventController> drag_controller;       // added to the overlay drawing area
    Ref<GtkEventController> motion_controller;     // added to the overlay drawing area
    bool accurate_seek = false;
    bool show_osd = false;
    // How long the engine may leave a new file or a stop unanswered (see EngineUnanswered).
    std::chrono::milliseconds load_bound{20000};
};

namespace player_private {
// Drag coordinates are those of GTK's drag gesture (begin: start point; update
// and end: offset from it); motion is the pointer in the scrolled window.
struct DragBegin {
    double x, y;
};
struct DragUpdate {
    double x, y;
};
struct DragEnd {
    double x, y;
};
struct MotionDetected {
    double x, y;
};
// The scrolled window changed size (window resize, full screen, side pane).
struct ViewResized {};
// A file to start or a stop has had no answer from the engine within the
// bound. GStreamer 1.22's playsink can deadlock while it relinks its pads, and
// the play library's thread then waits for ever in the stop that starts the
// next file: no state, no error ever comes, and a window waiting for the
// switch would be frozen. `wait` numbers the waits, so a tick that was already
// queued when its wait ended gives nothing up.
struct EngineUnanswered {
    std::uint64_t wait;
};
}  // namespace player_private
using PlayerComponentPrivateMessage =
    std::variant<player_private::DragBegin, player_private::DragUpdate, player_private::DragEnd,
                 player_private::MotionDetected, player_private::ViewResized, player_private::EngineUnanswered>;

namespace player_input {
struct UpdateUri {
    std::string uri;
};
struct ChangeState {
    PlaybackState state;
};
// Applied at once while playing; chosen while paused (or on the way to
// playing), it is kept and applied when playback runs again: playbin freezes
// when the track of a paused pipeline is switched and a seek follows.
struct SwitchAudioTrack {
    AudioTrack track;
    // The load the track was chosen for (from MediaInfoUpdated); a switch that
    // arrives after the player moved on to another load, even of the same
    // file, is dropped. None: whatever plays now.
    std::optional<LoadId> load;
};
struct Seek {
    double seconds;
};
struct NextFrame {};
struct SetVolume {
    double volume;
};
struct SetSpeed {
    double speed;
};
struct DumpPipeline {
    std::string name;
};
struct SetZoomRelative {
    double amount;
};
struct SetZoom {
    std::optional<double> zoom;  // none fits the video (1.0)
};
struct SetAudioVideoOffset {
    std::int64_t offset;  // nanoseconds
};
struct SetSubtitleVideoOffset {
    std::int64_t offset;  // nanoseconds
};
struct SetOverlayVisible {
    bool visible;
};
struct RequestOverlayRedraw {};
struct ReloadPlayer {};
// The quit waited in vain for the engine to confirm its stop: the engine is
// given up, and the end of the program does not wait for its pipeline again.
struct GiveUpEngine {};
struct PrivateMessage {
    PlayerComponentPrivateMessage message;
};
}  // namespace player_input
using PlayerComponentInput =
    std::variant<player_input::UpdateUri, player_input::ChangeState, player_input::SwitchAudioTrack, player_input::Seek,
                 player_input::NextFrame, player_input::SetVolume, player_input::SetSpeed, player_input::DumpPipeline,
                 player_input::SetZoomRelative, player_input::SetZoom, player_input::SetAudioVideoOffset,
                 player_input::SetSubtitleVideoOffset, player_input::SetOverlayVisible,
                 player_input::RequestOverlayRedraw, player_input::ReloadPlayer, player_input::GiveUpEngine,
                 player_input::PrivateMessage>;

// What the view waits for from its engine.
enum class Awaited { Nothing, Load, Stop };

namespace player_output {
struct Initialized {
    std::optional<platform::Error> error;  // none when the engine was built
};
struct MediaInfoUpdated {
    Ref<GstPlayMediaInfo> info;
    LoadId load = 0;  // the load it describes
};
struct DurationChanged {
    double seconds;
};
struct PositionUpdated {
    double seconds;
};
struct SeekDone {};
struct EndOfStream {
    std::string uri;
};
struct StateChanged {
    std::optional<PlaybackState> old_state;
    PlaybackState new_state;
};
struct VolumeChanged {
    double volume;
};
struct SpeedChanged {
    double speed;
};
struct AudioVideoOffsetChanged {
    std::int64_t offset;
};
struct SubtitleVideoOffsetChanged {
    std::int64_t offset;
};
struct Warning {
    platform::Error error;
};
struct Error {
    platform::Error error;
};
// The view began or ended a wait for its engine: while it waits, the parent
// offers nothing that would only reach the pipeline.
struct Awaiting {
    Awaited awaited;
};
}  // namespace player_output
using PlayerComponentOutput =
    std::variant<player_output::Initialized, player_output::MediaInfoUpdated, player_output::DurationChanged,
                 player_output::PositionUpdated, player_output::SeekDone, player_output::EndOfStream,
                 player_output::StateChanged, player_output::VolumeChanged, player_output::SpeedChanged,
                 player_output::AudioVideoOffsetChanged, player_output::SubtitleVideoOffsetChanged,
                 player_output::Warning, player_output::Error, player_output::Awaiting>;

// What a request does while the view waits for its engine (see while_waiting).
enum class WhileWaiting {
    Forward,  // reaches no pipeline: carried out at once
    Keep,     // kept for the answer; the newest of its kind replaces an older one
    Drop,     // means nothing once the engine answers
};

// The one rule for every request that arrives while the view waits for its
// engine (`awaited` is not Nothing). A request carried out then would either
// restart the wait on a hung engine or call into a pipeline whose state
// change is hung, and freeze the window with it.
WhileWaiting while_waiting(const PlayerComponentInput& input, Awaited awaited);

class PlayerComponentModel {
public:
    using Init = PlayerComponentInit;
    using Input = PlayerComponentInput;
    using Output = PlayerComponentOutput;
    using CommandOutput = PlayerMessage;
    using Root = GtkOverlay;
    using Sender = ComponentSender<PlayerComponentModel>;

    static GtkOverlay* init_root();
    PlayerComponentModel(PlayerComponentInit init, GtkOverlay* root, const Sender& sender);
    ~PlayerComponentModel();
    void update(PlayerComponentInput message, const Sender& sender);
    void update_cmd(PlayerMessage message, const Sender& sender);
    void view();

    // Sets the view's own cursor (none clears it) on every cursor widget and remembers it.
    static void set_cursor(ViewData& view, std::optional<std::string> name);
    // For the parent's draw callback: a cursor of its own over the video, or,
    // with none, the view's own cursor back.
    static void set_custom_cursor(ViewData& view, std::optional<std::string> name);

    // Read access for the parent and tests (main thread).
    const std::shared_ptr<SharedViewData>& view_data() const { return view_data_; }
    const zyr_player_components::player::Player* engine() const { return player_.get(); }
    PlaybackState state() const { return state_; }
    bool seeking() const { return seeking_; }
    Awaited awaited() const { return awaited_; }
    GtkScrolledWindow* scrolled_window() const { return scrolled_.get(); }
    GtkPicture* picture() const { return picture_.get(); }
    GtkDrawingArea* drawing_area() const { return drawing_area_.get(); }
    GtkWidget* notice() const { return notice_.get(); }
    GtkLabel* notice_label() const { return notice_label_.get(); }
    GtkSpinner* spinner() const { return spinner_.get(); }

private:
    // model.cpp: the private messages; widget.cpp: the rest.
    void handle_private(PlayerComponentPrivateMessage message, const Sender& sender);
    void reload_engine(const Sender& sender);
    void apply_zoom(std::optional<double> zoom);
    void reapply_geometry();
    void show_paintable();
    void queue_overlay_redraw();
    void switch_audio_track(const AudioTrack& track, const Sender& sender);
    // model.cpp: the engine's requests, and the wait for its answer.
    void carry_out(PlayerComponentInput message, const Sender& sender);
    void start_load(std::string uri);
    void request_state(PlaybackState state, const Sender& sender);
    void await(Awaited what, const Sender& sender);
    void end_wait();
    void keep_for_answer(PlayerComponentInput message);
    bool kept_file() const;
    std::optional<PlaybackState> kept_state() const;
    void carry_out_kept(const Sender& sender);
    void give_up(const Sender& sender);
    void report_awaited(const Sender& sender);

    std::optional<std::pair<double, double>> drag_offset_;
    std::optional<std::pair<double, double>> pointer_;
    zyr_player_components::player::PlayerConfig config_;
    std::shared_ptr<SharedViewData> view_data_ = std::make_shared<SharedViewData>();
    std::shared_ptr<SharedDrawCallback> draw_callback_ = std::make_shared<SharedDrawCallback>();
    bool show_osd_ = false;
    bool seeking_ = false;
    // The last load asked of the engine (numbered across engines) and its media as
    // the engine last reported it (none until then).
    LoadId load_ = 0;
    Ref<GstPlayMediaInfo> media_info_;
    // An audio track chosen for this load while playback was not running, and
    // whether pausing (or stopping) was asked last rather than playing. The switch
    // waits for playback: GStreamer 1.22's playbin froze when the track of a paused
    // pipeline was switched and a seek or speed change followed, with or without a
    // video combiner.
    std::optional<AudioTrack> pending_track_;
    bool pause_requested_ = false;
    // The last rebuild of the engine failed: the next file tries again.
    bool reload_failed_ = false;
    // The URI of load_, and whether the engine has started it as asked
    // (playing, or paused when pausing was asked) or failed it. Buffering is no
    // answer: the play library reports it before it even asks the pipeline to
    // pause. Nor is Paused when playing was asked: the play library passes
    // through it, and with a decoder that hangs before its first picture it
    // stays there for good (the video combiner prerolls without the picture).
    std::string uri_;
    bool load_answered_ = true;
    // What the engine was asked and has not answered yet: load_ (once playing
    // or pausing is asked), or a stop. Until it answers or the bound passes,
    // nothing more goes to it: what is asked meanwhile is kept, dropped or
    // carried out as while_waiting says, and what is kept goes, in the order
    // asked, to the engine that answered or, after the give-up, to the new one.
    // A hung engine would never start it, and each request sent to it would
    // only restart the wait or hang the window with it.
    Awaited awaited_ = Awaited::Nothing;
    std::uint64_t wait_ = 0;
    std::chrono::milliseconds load_bound_{20000};
    GSource* wait_timer_ = nullptr;
    std::vector<PlayerComponentInput> kept_;
    // The wait the parent was last told of.
    Awaited reported_awaited_ = Awaited::Nothing;
    // The file that played when load_ was asked: the engine stops it before it
    // starts load_, and until it reports a stop or anything of load_, a load
    // that never answers hangs in that stop.
    std::optional<std::string> stop_before_;
    // The engine was rebuilt after a load it never answered and has loaded nothing since.
    bool engine_unused_ = false;
    // The quit gave the engine up (GiveUpEngine): its pipeline is not waited for.
    bool engine_given_up_ = false;
    // The engine is not the first: its first state follows what the view last reported.
    bool engine_replaced_ = false;
    bool overlay_visible_ = false;
    PlaybackState state_ = PlaybackState::Stopped;

    Ref<GtkOverlay> root_;
    Ref<GtkScrolledWindow> scrolled_;
    Ref<GtkOverlay> inner_;
    Ref<GtkPicture> picture_;
    Ref<GtkDrawingArea> drawing_area_;
    Ref<GtkWidget> notice_;
    Ref<GtkLabel> notice_label_;
    Ref<GtkSpinner> spinner_;
    Ref<GtkGesture> drag_;
    Ref<GtkEventController> scroll_;
    Ref<GtkEventController> motion_;
    std::vector<SignalConnection> connections_;
    std::unique_ptr<zyr_player_components::player::Player> player_;
};

}  // namespace zyr_player_components::ui::player
