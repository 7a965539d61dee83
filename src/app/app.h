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
#include "src/app/messages.h"
#include "src/app/startup.h"
#include "src/app/widgets.h"
#include "zyr-player-components/src/ui/playlist/widget.h"

namespace zyr_player::app {

using platform::component::ComponentSender;
using platform::component::Controller;

// The launch payload, built by main.
struct AppInit {
    std::vector<std::string> uris;
    // The "zyrcompositor" element, when the factory was found.
    Ref<GstElement> compositor;
};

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

private:
    // Declared in the order of creation: members go in reverse, so the children
    // are shut down last-created first, and the preferences (saved once more
    // when dropped) go last.
    std::optional<application::preferences::preferences_manager::PreferencesManager> preferences_;
    std::vector<DecoderEntry> decoders_;
    std::vector<std::string> uris_;
    Ref<GstElement> compositor_;
    Controller<zyr_player_components::ui::playlist::PlaylistComponentModel> playlist_;
    std::shared_ptr<ReadyToExit> ready_to_exit_;
    Controller<platform::component::OpenDialog> file_chooser_;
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
    AppWidgets widgets_;
    Ref<GtkDropTarget> playback_drop_target_;
};

}  // namespace zyr_player::app
