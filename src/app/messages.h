// The messages of the main window: its input AppMsg and the events of its
// children, AppChildMsg (its command channel).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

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
// Placeholder-free: the first child event arrives with the first forwarded child.
struct None {};
}  // namespace child

// The events of App's children, one variant per child output.
using AppChildMsg = std::variant<child::None>;

}  // namespace zyr_player::app
