// The main window component: the root of the user interface and the owner of
// every other component.
#pragma once

#include <adwaita.h>
#include <gst/gst.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/component/component.h"
#include "platform/component/file_dialogs.h"
#include "src/app/actions.h"
#include "src/app/messages.h"
#include "src/app/startup.h"
#include "src/app/widgets.h"
#include "zyr-player-components/src/ui/message_dialog/model.h"
#include "zyr-player-components/src/ui/player/model.h"
#include "zyr-player-components/src/ui/playlist/widget.h"
#include "zyr-player-components/src/ui/video_offsets_dialog/model.h"

namespace zyr_player::app {

using platform::component::ComponentSender;
using platform::component::Controller;

// The launch payload, built by main.
struct AppInit {
    std::vector<std::string> uris;
    // The "zyrcompositor" element, when the factory was found.
    Ref<GstElement> compositor;
};

// "ZYR Player", or "ZYR Player - " and the media's title (its URI when it has none).
std::string update_window_title(GstPlayMediaInfo* info);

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

private:
    // update.cpp, child_events.cpp, view.cpp
    void update_view();
    void dump_pipeline();
    void save_window_state(int32_t width, int32_t height);
    void show_message(zyr_player_components::ui::message_dialog::MessageDialogType type, std::string text);
    void update_audio_track_menu(GstPlayMediaInfo* info);
    void on_player_state(const child::PlayerStateChanged& change, const ComponentSender<App>& sender);

    // Declared in the order of creation: members go in reverse, so the children
    // are shut down last-created first, and the preferences (saved once more
    // when dropped) go last.
    std::optional<application::preferences::preferences_manager::PreferencesManager> preferences_;
    std::vector<DecoderEntry> decoders_;
    std::vector<std::string> uris_;
    Ref<GstElement> compositor_;
    Controller<zyr_player_components::ui::playlist::PlaylistComponentModel> playlist_;
    Controller<zyr_player_components::ui::player::PlayerComponentModel> player_;
    Controller<zyr_player_components::ui::message_dialog::MessageDialog> message_dialog_;
    std::shared_ptr<ReadyToExit> ready_to_exit_;
    Controller<platform::component::OpenDialog> file_chooser_;
    Controller<zyr_player_components::ui::video_offsets_dialog::VideoOffsetsComponentModel> video_offsets_;
    Ref<AdwAboutWindow> about_;

    std::string title_ = "ZYR Player";
    AppState state_ = AppState::Stopped;
    double position_ = 0.0;
    double duration_ = 0.0;
    double volume_ = 1.0;
    double speed_ = 1.0;
    bool quit_pending_ = false;
    bool auto_start_done_ = false;
    bool editor_shown_ = false;
    bool player_reload_pending_ = false;

    Ref<GMenu> main_menu_;
    Ref<GMenu> audio_track_menu_;
    // The (index, label) pairs the audio-track submenu was last built from, and
    // the URI of the media they belong to.
    std::vector<std::pair<int, std::string>> audio_tracks_;
    std::optional<std::string> audio_tracks_uri_;
    AppWidgets widgets_;
    Ref<GtkDropTarget> playback_drop_target_;
    AppActions actions_;
    SignalConnection close_request_;
    // The window size last handed to gtk_window_set_default_size.
    std::pair<int32_t, int32_t> applied_window_size_{0, 0};
};

}  // namespace zyr_player::app
