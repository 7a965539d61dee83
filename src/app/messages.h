// The messages of the main window: its input AppMsg and the events of its
// children, AppChildMsg (its command channel).
#pragma once

#include <gst/play/play.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/error/error.h"
#include "platform/gobj/ref.h"
#include "src/application/editor/rectangle.h"
#include "src/application/preferences/version1.h"
#include "zyr-player-components/src/player/playback_state.h"
#include "zyr-player-components/src/player/player_message.h"
#include "zyr-player-components/src/ui/playlist/model.h"

namespace zyr_player::app {

// A warning for the message dialog.
struct WarnMsg {
    std::string title;
    std::string warning;
    std::optional<std::string> informative;
};

// Drives play/pause and which actions are enabled.
enum class AppState : uint8_t { SwitchingToNext, SwitchingToPrevious, Stopped, Paused, Playing, Buffering, Error };

// Gives the enumerator's own spelling; an unlisted value reads as "Stopped".
std::string_view app_state_name(AppState state);

namespace msg {
// App sends this itself once the player child reports a start without error.
struct PlayerInitialized {};
struct TogglePlaylistVisibility {};
struct ShowPlaylist {
    bool show;
};
struct ShowPlaylistChanged {
    bool show;
};
// Handled by state: Stopped starts the playlist, Paused plays, Playing or Buffering pauses, and a
// switch in progress or Error does nothing.
struct TogglePlayPause {};
struct ToggleFullScreen {};
struct DumpPipeline {};
struct OpenProcDir {};
// Asks the playlist to stop, not the player directly.
struct Stop {};
// Clears the audio-track submenu, then sends Quit if a quit waits, and reloads the player once if
// a reload waits.
struct Stopped {};
// Ignored while Stopped; otherwise position_ takes the target at once, before the player confirms.
struct Seek {
    double seconds;
};
// Steps one frame only when Paused; in any other state it acts as play/pause.
struct NextFrame {};
// "disable", or a decimal stream position; text that is no whole number selects stream 0, and a
// stream is tied to the load the submenu was built from.
struct SwitchAudioTrack {
    std::string track;
};
// Increase and decrease step volume_ by 0.1 inside [0, 1], e.g. 0.95 rises to 1.0 and then stays
// there; reset asks for 1.0.
struct IncreaseVolume {};
struct DecreaseVolume {};
struct ResetVolume {};
// Only stores the volume the player reports in volume_.
struct SetVolume {
    double volume;
};
// The user's request, dropped when it equals volume_, so a clamped step at a limit sends nothing.
struct ChangeVolume {
    double volume;
};
// Speed steps by 0.2 inside [0.2, 10], e.g. 0.3 lowered gives 0.2; reset asks for 1.0.
struct IncreaseSpeed {};
struct DecreaseSpeed {};
struct ResetSpeed {};
struct SetSpeed {
    double speed;
};
// Dropped when equal to speed_, otherwise sent to the player, whose report comes back as SetSpeed.
struct ChangeSpeed {
    double speed;
};
// Sent to the player only when it differs from the offset the video offsets dialog holds.
struct SetAudioVideoOffset {
    int64_t offset;
};
struct SetSubtitleVideoOffset {
    int64_t offset;
};
// Refused once a quit is asked; otherwise it shows the playback page, zeroes the clock, resets
// speed, loads the URI and asks for Playing.
struct SwitchUri {
    std::string uri;
};
// Both mark the window as switching unless it is Stopped, then pass the step to the playlist.
struct Previous {};
struct Next {};
// Carries the load id so audio stream positions chosen later can be checked against the media they
// came from.
struct PlayerMediaInfoUpdated {
    platform::gobj::Ref<GstPlayMediaInfo> info;
    zyr_player_components::player::LoadId load = 0;  // the player's load it describes
};
struct FileChooserRequest {};
struct FileChooserAccept {
    std::vector<std::filesystem::path> paths;
};
struct FileChooserIgnore {};
struct ShowAboutDialog {};
struct ShowVideoOffsetsDialog {};
struct ShowPreferencesDialog {};
struct ShowThirdPartyLicensesDialog {};
struct Quit {
    // Sent by the quit's own timer: the player did not confirm the stop in time.
    bool stop_overdue = false;
};
struct SaveWindowState {
    int32_t width;
    int32_t height;
};
// Brings the playback page to the front of the main stack, replacing an error page.
struct ShowPlaybackView {};
// Its full text is markup-escaped and shown on the error page.
struct PlaybackError {
    platform::Error error;
};
struct Warning {
    WarnMsg warning;
};
struct ProblemReportDialogOpen {};
struct ProblemReportDialogClosed {};
struct CreateReportDialogOpen {};
struct ToggleShowEditor {};
// Showing sets the points to the start of the first entry and the end of the last (its duration,
// or 0 when unknown); hiding hides the crop overlay.
struct EditorShow {
    bool show;
};
// The overlay fits the cut to the picture and the editor receives the same rectangle.
struct EditorRequestCutAreaAdjustment {};
// Both points use the active entry and position_, and do nothing without an active entry.
struct EditorSetStartPoint {};
struct EditorSetEndPoint {};
// Needs both points and no running job; a failed edit list shows an error dialog, otherwise
// playback stops and the render starts.
struct EditorStart {};
struct EditorError {
    platform::Error error;
};
struct EditorUpdate {};
struct EditorRedrawRequest {};
// A rectangle from a drag, handed to the editor's number fields.
struct EditorUpdateCutRect {
    application::editor::Rectangle rect;
};
struct DoAutoStart {};
}  // namespace msg

// The input of App. Each message has one handler App::on, in the file of its
// concern (see app.h); the log names a message after its type.
using AppMsg =
    std::variant<msg::PlayerInitialized, msg::TogglePlaylistVisibility, msg::ShowPlaylist, msg::ShowPlaylistChanged,
                 msg::TogglePlayPause, msg::ToggleFullScreen, msg::DumpPipeline, msg::OpenProcDir, msg::Stop,
                 msg::Stopped, msg::Seek, msg::NextFrame, msg::SwitchAudioTrack, msg::IncreaseVolume,
                 msg::DecreaseVolume, msg::ResetVolume, msg::SetVolume, msg::ChangeVolume, msg::IncreaseSpeed,
                 msg::DecreaseSpeed, msg::ResetSpeed, msg::SetSpeed, msg::ChangeSpeed, msg::SetAudioVideoOffset,
                 msg::SetSubtitleVideoOffset, msg::SwitchUri, msg::Previous, msg::Next, msg::PlayerMediaInfoUpdated,
                 msg::FileChooserRequest, msg::FileChooserAccept, msg::FileChooserIgnore, msg::ShowAboutDialog,
                 msg::ShowVideoOffsetsDialog, msg::ShowPreferencesDialog, msg::ShowThirdPartyLicensesDialog, msg::Quit,
                 msg::SaveWindowState, msg::ShowPlaybackView, msg::PlaybackError, msg::Warning,
                 msg::ProblemReportDialogOpen, msg::ProblemReportDialogClosed, msg::CreateReportDialogOpen,
                 msg::ToggleShowEditor, msg::EditorShow, msg::EditorRequestCutAreaAdjustment, msg::EditorSetStartPoint,
                 msg::EditorSetEndPoint, msg::EditorStart, msg::EditorError, msg::EditorUpdate,
                 msg::EditorRedrawRequest, msg::EditorUpdateCutRect, msg::DoAutoStart>;

namespace child {
using zyr_player_components::player::PlaybackState;
using zyr_player_components::ui::playlist::PlaylistChange;
using zyr_player_components::ui::playlist::PlaylistState;
// With an error it is logged and shown in a fatal dialog; without one App sends its own
// PlayerInitialized.
struct PlayerInitialized {
    std::optional<platform::Error> error;
};
// The window title is updated from it before it is forwarded as the msg variant.
struct PlayerMediaInfoUpdated {
    platform::gobj::Ref<GstPlayMediaInfo> info;
    zyr_player_components::player::LoadId load = 0;  // the player's load it describes
};
struct PlayerDurationChanged {
    double seconds;
};
struct PlayerPositionUpdated {
    double seconds;
};
struct PlayerSeekDone {};
// The URI is only logged; the end of a file advances as a Next press would.
struct PlayerEndOfStream {
    std::string uri;
};
// previous is empty when there was no earlier state; leaving Error brings back the playback view.
struct PlayerStateChanged {
    std::optional<PlaybackState> previous;
    PlaybackState state;
};
struct PlayerVolumeChanged {
    double volume;
};
struct PlayerSpeedChanged {
    double speed;
};
struct PlayerAudioVideoOffsetChanged {
    int64_t offset;
};
struct PlayerSubtitleVideoOffsetChanged {
    int64_t offset;
};
// Only logged, unlike PlayerError, which is logged and shown on the error page.
struct PlayerWarning {
    platform::Error error;
};
struct PlayerError {
    platform::Error error;
};
// Whether the player waits for its engine to answer (a file to start, or a stop).
struct PlayerAwaiting {
    // Stored in player_waits_.
    bool waiting;
};
struct PlaylistChanged {
    PlaylistChange change;
};
struct PlaylistSwitchUri {
    std::string uri;
};
struct PlaylistEndOfPlaylist {};
struct PlaylistStateChanged {
    PlaylistState state;
};
struct PlaylistFileChooserRequest {};
struct PreferencesSetColorScheme {
    application::preferences::version1::ColorScheme scheme;
};
struct PreferencesSetAutoPlay {
    bool auto_play;
};
struct PreferencesSetDecoderRank {
    std::string name;
    int32_t rank;
};
struct VideoOffsetsDialogAudioVideoOffsetChanged {
    int64_t offset;
};
struct VideoOffsetsDialogSubtitleVideoOffsetChanged {
    int64_t offset;
};
struct MessageDialogCreateReport {};
struct MessageDialogQuitApp {};
// X and Y move the cut keeping its size; width and height keep its minimum corner.
struct EditorXChanged {
    double value;  // image pixels
};
struct EditorYChanged {
    double value;
};
struct EditorWidthChanged {
    double value;
};
struct EditorHeightChanged {
    double value;
};
// These requests are passed on as the matching msg messages.
struct EditorRequestStartPoint {};
struct EditorRequestEndPoint {};
struct EditorRequestCutAreaAdjustment {};
struct EditorRequestStart {};
struct EditorError {
    platform::Error error;
};
}  // namespace child

// The events of App's children, one alternative per child output, named after
// the child.
using AppChildMsg = std::variant<
    child::PlayerInitialized, child::PlayerMediaInfoUpdated, child::PlayerDurationChanged, child::PlayerPositionUpdated,
    child::PlayerSeekDone, child::PlayerEndOfStream, child::PlayerStateChanged, child::PlayerVolumeChanged,
    child::PlayerSpeedChanged, child::PlayerAudioVideoOffsetChanged, child::PlayerSubtitleVideoOffsetChanged,
    child::PlayerWarning, child::PlayerError, child::PlayerAwaiting, child::PlaylistChanged, child::PlaylistSwitchUri,
    child::PlaylistEndOfPlaylist, child::PlaylistStateChanged, child::PlaylistFileChooserRequest,
    child::PreferencesSetColorScheme, child::PreferencesSetAutoPlay, child::PreferencesSetDecoderRank,
    child::EditorXChanged, child::EditorYChanged, child::EditorWidthChanged, child::EditorHeightChanged,
    child::EditorRequestStartPoint, child::EditorRequestEndPoint, child::EditorRequestCutAreaAdjustment,
    child::EditorRequestStart, child::EditorError, child::VideoOffsetsDialogAudioVideoOffsetChanged,
    child::VideoOffsetsDialogSubtitleVideoOffsetChanged, child::MessageDialogCreateReport, child::MessageDialogQuitApp>;

}  // namespace zyr_player::app
