// The main window component: the root of the user interface and the owner of
// every other component.
//
// Every message has one handler, an overload of App::on, in the file of its
// concern: on_playback.cpp (transport, volume, speed, offsets), on_player.cpp
// (the player view's events), on_playlist.cpp, on_window.cpp (the window, its
// dialogs and start-up), on_editor.cpp, on_reports.cpp, on_preferences.cpp and
// on_licenses.cpp. update.cpp visits each message into its overload, so a
// message without a handler does not compile.
//
// Adding a child (a dialog, a panel):
//  1. messages.h: its outputs as child::<Child><Event> structs in AppChildMsg,
//     and App's own new requests (msg::Show<Child>...) in AppMsg;
//  2. app.h: its Controller member (in creation order: it is dropped in reverse)
//     and the declarations of its handlers in a block of their own below;
//  3. app.cpp: its launch in the constructor, with a from_<child> that maps each
//     output to its child:: event by one overload per output;
//  4. on_<child>.cpp: the handlers (the empty ones its window replaces, too).
#pragma once

#include <adwaita.h>
#include <gst/gst.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/component/component.h"
#include "platform/component/file_dialogs.h"
#include "src/app/actions.h"
#include "src/app/editor_overlay.h"
#include "src/app/log_target.h"
#include "src/app/messages.h"
#include "src/app/startup.h"
#include "src/app/widgets.h"
#include "src/ui/editor/model.h"
#include "zyr-investigator/src/create_report_dialog/model.h"
#include "zyr-investigator/src/problem_report_dialog/model.h"
#include "zyr-player-components/src/ui/message_dialog/model.h"
#include "zyr-player-components/src/ui/player/model.h"
#include "zyr-player-components/src/ui/playlist/widget.h"
#include "zyr-player-components/src/ui/video_offsets_dialog/model.h"
#include "zyr-tessel-components/src/third_party_licenses_dialog/model.h"

namespace zyr_player::app {

using platform::component::ComponentSender;
using platform::component::Controller;

// The launch payload, built by main.
struct AppInit {
    std::vector<std::string> uris;
    // The "zyrcompositor" factory, when it was found: each player engine makes its own element.
    Ref<GstElementFactory> compositor;
    // How long the player may leave a file or a stop unanswered before it is given up.
    std::chrono::milliseconds player_load_bound{20000};
};

// "ZYR Player", or "ZYR Player - " and the media's title (its URI when it has none).
std::string update_window_title(GstPlayMediaInfo* info);

// How long a quit waits for the player to confirm its stop before it goes on without it.
inline constexpr std::chrono::milliseconds quit_stop_bound{3000};

// Shared with the close-request handler, which holds it weakly.
struct ReadyToExit {
    std::mutex lock;
    bool ready = false;
};

class App {
public:
    using Init = AppInit;
    using Input = AppMsg;
    using CommandOutput = AppChildMsg;
    using Root = AdwApplicationWindow;

    static AdwApplicationWindow* init_root();
    App(AppInit init, AdwApplicationWindow* window, const ComponentSender<App>& sender);
    void update(AppMsg message, const ComponentSender<App>& sender);
    void update_cmd(AppChildMsg message, const ComponentSender<App>& sender);

    const AppWidgets& widgets() const { return widgets_; }
    const application::preferences::preferences_manager::PreferencesData& preferences() const {
        return preferences_->data;
    }
    const std::vector<DecoderEntry>& decoders() const { return decoders_; }
    AdwAboutWindow* about_window() const { return about_.get(); }
    const std::vector<std::string>& uris() const { return uris_; }
    const zyr_player_components::ui::playlist::PlaylistComponentModel& playlist() const { return playlist_.model(); }
    const zyr_player_components::ui::player::PlayerComponentModel& player() const { return player_.model(); }
    AppState state() const { return state_; }
    const std::string& title() const { return title_; }
    double position() const { return position_; }
    double duration() const { return duration_; }
    double volume() const { return volume_; }
    double speed() const { return speed_; }
    GMenu* main_menu() const { return main_menu_.get(); }
    GMenu* audio_track_menu() const { return audio_track_menu_.get(); }
    const AppActions& actions() const { return actions_; }
    const zyr_player_components::ui::message_dialog::MessageDialog& message_dialog() const {
        return message_dialog_.model();
    }
    const zyr_player_components::ui::video_offsets_dialog::VideoOffsetsComponentModel& video_offsets() const {
        return video_offsets_.model();
    }
    const ui::preferences::PreferencesComponentModel& preferences_dialog() const { return preferences_dialog_.model(); }
    const zyr_tessel_components::third_party_licenses_dialog::ThirdPartyLicensesComponentModel& licenses() const {
        return licenses_.model();
    }
    const EditorOverlay& editor_overlay() const { return *editor_overlay_; }
    const zyr_investigator::problem_report_dialog::ProblemReportDialog& problem_report_dialog() const {
        return problem_report_dialog_.model();
    }
    const zyr_investigator::create_report_dialog::CreateReportDialog& create_report_dialog() const {
        return create_report_dialog_.model();
    }
    const ui::editor::EditorComponentModel& editor() const { return editor_.model(); }

private:
    using Sender = ComponentSender<App>;

    // on_playback.cpp: transport, audio track, volume, speed and offsets.
    void on(msg::TogglePlayPause, const Sender&);
    void on(msg::Stop, const Sender&);
    void on(msg::Stopped, const Sender&);
    void on(msg::Seek, const Sender&);
    void on(msg::NextFrame, const Sender&);
    void on(msg::SwitchUri, const Sender&);
    void on(msg::Previous, const Sender&);
    void on(msg::Next, const Sender&);
    void on(msg::SwitchAudioTrack, const Sender&);
    void on(msg::IncreaseVolume, const Sender&);
    void on(msg::DecreaseVolume, const Sender&);
    void on(msg::ResetVolume, const Sender&);
    void on(msg::SetVolume, const Sender&);
    void on(msg::ChangeVolume, const Sender&);
    void on(msg::IncreaseSpeed, const Sender&);
    void on(msg::DecreaseSpeed, const Sender&);
    void on(msg::ResetSpeed, const Sender&);
    void on(msg::SetSpeed, const Sender&);
    void on(msg::ChangeSpeed, const Sender&);
    void on(msg::SetAudioVideoOffset, const Sender&);
    void on(msg::SetSubtitleVideoOffset, const Sender&);

    // on_player.cpp: the player view's events, the playback page and the pipeline dump.
    void on(msg::PlayerMediaInfoUpdated, const Sender&);
    void on(msg::ShowPlaybackView, const Sender&);
    void on(msg::PlaybackError, const Sender&);
    void on(msg::DumpPipeline, const Sender&);
    void on(child::PlayerInitialized, const Sender&);
    void on(child::PlayerMediaInfoUpdated, const Sender&);
    void on(child::PlayerDurationChanged, const Sender&);
    void on(child::PlayerPositionUpdated, const Sender&);
    void on(child::PlayerSeekDone, const Sender&);
    void on(child::PlayerEndOfStream, const Sender&);
    void on(child::PlayerStateChanged, const Sender&);
    void on(child::PlayerVolumeChanged, const Sender&);
    void on(child::PlayerSpeedChanged, const Sender&);
    void on(child::PlayerAudioVideoOffsetChanged, const Sender&);
    void on(child::PlayerSubtitleVideoOffsetChanged, const Sender&);
    void on(child::PlayerWarning, const Sender&);
    void on(child::PlayerError, const Sender&);
    void on(child::PlayerAwaiting, const Sender&);
    void dump_pipeline();
    void update_audio_track_menu(GstPlayMediaInfo* info, zyr_player_components::player::LoadId load);  // view.cpp

    // on_playlist.cpp: the side pane, the open-file dialog and the playlist's events.
    void on(msg::TogglePlaylistVisibility, const Sender&);
    void on(msg::ShowPlaylist, const Sender&);
    void on(msg::ShowPlaylistChanged, const Sender&);
    void on(msg::FileChooserRequest, const Sender&);
    void on(msg::FileChooserAccept, const Sender&);
    void on(msg::FileChooserIgnore, const Sender&);
    void on(child::PlaylistChanged, const Sender&);
    void on(child::PlaylistSwitchUri, const Sender&);
    void on(child::PlaylistEndOfPlaylist, const Sender&);
    void on(child::PlaylistStateChanged, const Sender&);
    void on(child::PlaylistFileChooserRequest, const Sender&);

    // on_window.cpp: start-up, full screen, quitting, the window's size, warnings,
    // the about, video-offsets and message dialogs.
    void on(msg::PlayerInitialized, const Sender&);
    void on(msg::DoAutoStart, const Sender&);
    void on(msg::ToggleFullScreen, const Sender&);
    void on(msg::OpenProcDir, const Sender&);
    void on(msg::ShowAboutDialog, const Sender&);
    void on(msg::ShowVideoOffsetsDialog, const Sender&);
    void on(msg::Quit, const Sender&);
    void on(msg::SaveWindowState, const Sender&);
    void on(msg::Warning, const Sender&);
    void on(child::VideoOffsetsDialogAudioVideoOffsetChanged, const Sender&);
    void on(child::VideoOffsetsDialogSubtitleVideoOffsetChanged, const Sender&);
    void on(child::MessageDialogCreateReport, const Sender&);
    void on(child::MessageDialogQuitApp, const Sender&);
    void save_window_state(int32_t width, int32_t height);
    void show_message(zyr_player_components::ui::message_dialog::MessageDialogType type, std::string text);

    // on_editor.cpp: the clip editor panel.
    void on(msg::ToggleShowEditor, const Sender&);
    void on(msg::EditorShow, const Sender&);
    void on(msg::EditorRequestCutAreaAdjustment, const Sender&);
    void on(msg::EditorSetStartPoint, const Sender&);
    void on(msg::EditorSetEndPoint, const Sender&);
    void on(msg::EditorStart, const Sender&);
    void on(msg::EditorError, const Sender&);
    void on(msg::EditorUpdate, const Sender&);
    void on(msg::EditorRedrawRequest, const Sender&);
    void on(msg::EditorUpdateCutRect, const Sender&);
    void on(child::EditorXChanged, const Sender&);
    void on(child::EditorYChanged, const Sender&);
    void on(child::EditorWidthChanged, const Sender&);
    void on(child::EditorHeightChanged, const Sender&);
    void on(child::EditorRequestStartPoint, const Sender&);
    void on(child::EditorRequestEndPoint, const Sender&);
    void on(child::EditorRequestCutAreaAdjustment, const Sender&);
    void on(child::EditorRequestStart, const Sender&);
    void on(child::EditorError, const Sender&);
    // A number field changed the cut: the overlay follows, without telling the panel back.
    void set_cut_from_field(application::editor::Rectangle (*change)(const application::editor::Rectangle&, double),
                            double value);
    // The editor's points repaired after the playlist changed under them.
    void repair_editor_points(zyr_player_components::ui::playlist::PlaylistChange change);

    // on_reports.cpp: the problem-report and create-report dialogs.
    void on(msg::ProblemReportDialogOpen, const Sender&);
    void on(msg::ProblemReportDialogClosed, const Sender&);
    void on(msg::CreateReportDialogOpen, const Sender&);

    // on_preferences.cpp: the preferences dialog.
    void on(msg::ShowPreferencesDialog, const Sender&);
    void on(child::PreferencesSetColorScheme, const Sender&);
    void on(child::PreferencesSetAutoPlay, const Sender&);
    void on(child::PreferencesSetDecoderRank, const Sender&);

    // on_licenses.cpp: the third-party licences dialog.
    void on(msg::ShowThirdPartyLicensesDialog, const Sender&);

    // view.cpp
    void update_view();

    // From the first Quit on, nothing starts: the window is closing or waits for the stop.
    bool quit_asked() const { return quit_pending_ || quitting_; }

    // Declared in the order of creation: members go in reverse, so the children
    // are shut down last-created first, and the preferences (saved once more
    // when dropped) go last.
    std::optional<application::preferences::preferences_manager::PreferencesManager> preferences_;
    std::vector<DecoderEntry> decoders_;
    std::vector<std::string> uris_;
    Ref<GstElementFactory> compositor_;
    Controller<zyr_player_components::ui::playlist::PlaylistComponentModel> playlist_;
    Controller<ui::preferences::PreferencesComponentModel> preferences_dialog_;
    // The crop overlay's state and pointer handlers, which the player view draws and feeds.
    std::optional<EditorOverlay> editor_overlay_;
    Controller<zyr_player_components::ui::player::PlayerComponentModel> player_;
    Controller<zyr_player_components::ui::message_dialog::MessageDialog> message_dialog_;
    std::shared_ptr<ReadyToExit> ready_to_exit_;
    Controller<zyr_investigator::problem_report_dialog::ProblemReportDialog> problem_report_dialog_;
    Controller<zyr_investigator::create_report_dialog::CreateReportDialog> create_report_dialog_;
    Controller<platform::component::OpenDialog> file_chooser_;
    Controller<zyr_player_components::ui::video_offsets_dialog::VideoOffsetsComponentModel> video_offsets_;
    Ref<AdwAboutWindow> about_;
    Controller<zyr_tessel_components::third_party_licenses_dialog::ThirdPartyLicensesComponentModel> licenses_;
    Controller<ui::editor::EditorComponentModel> editor_;

    std::string title_ = "ZYR Player";
    AppState state_ = AppState::Stopped;
    double position_ = 0.0;
    double duration_ = 0.0;
    double volume_ = 1.0;
    double speed_ = 1.0;
    bool quit_pending_ = false;
    bool quitting_ = false;  // the window is closing
    bool auto_start_done_ = false;
    bool editor_shown_ = false;
    bool player_reload_pending_ = false;
    // The player waits for its engine: what reaches its pipeline is disabled.
    bool player_waits_ = false;

    Ref<GMenu> main_menu_;
    Ref<GMenu> audio_track_menu_;
    // The (index, label) pairs the audio-track submenu was last built from, and
    // the player's load they belong to (the same file loaded again is another load).
    std::vector<std::pair<int, std::string>> audio_tracks_;
    std::optional<zyr_player_components::player::LoadId> audio_tracks_load_;
    AppWidgets widgets_;
    Ref<GtkDropTarget> playback_drop_target_;
    AppActions actions_;
    SignalConnection close_request_;
    // The window size last handed to gtk_window_set_default_size.
    std::pair<int32_t, int32_t> applied_window_size_{0, 0};
};

}  // namespace zyr_player::app
