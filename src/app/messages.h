// The messages of the main window: its input AppMsg and the events of its
// children, AppChildMsg (its command channel).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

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

namespace msg {
struct ShowPlaylist {
    bool show;
};
struct ShowPlaylistChanged {
    bool show;
};
struct Seek {
    double seconds;
};
struct ChangeVolume {
    double volume;
};
struct FileChooserRequest {};
struct FileChooserAccept {
    std::vector<std::filesystem::path> paths;
};
struct FileChooserIgnore {};
struct ShowAboutDialog {};
struct Warning {
    WarnMsg warning;
};
}  // namespace msg

// The input of App. Further variants join as their handling is built.
using AppMsg = std::variant<msg::ShowPlaylist, msg::ShowPlaylistChanged, msg::Seek, msg::ChangeVolume,
                            msg::FileChooserRequest, msg::FileChooserAccept, msg::FileChooserIgnore,
                            msg::ShowAboutDialog, msg::Warning>;

namespace child {
using zyr_player_components::ui::playlist::PlaylistChange;
using zyr_player_components::ui::playlist::PlaylistState;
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
}  // namespace child

// The events of App's children, one variant per child output, named after the child.
using AppChildMsg = std::variant<child::PlaylistChanged, child::PlaylistSwitchUri, child::PlaylistEndOfPlaylist,
                                 child::PlaylistStateChanged, child::PlaylistFileChooserRequest>;

}  // namespace zyr_player::app
