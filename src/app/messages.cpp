#include "src/app/messages.h"

#include <array>

namespace zyr_player::app {

namespace {

constexpr std::array<std::string_view, std::variant_size_v<AppMsg>> kAppMsgNames = {
    "PlayerInitialized", "TogglePlaylistVisibility", "ShowPlaylist", "ShowPlaylistChanged", "TogglePlayPause",
    "ToggleFullScreen", "DumpPipeline", "OpenProcDir", "Stop", "Stopped", "Seek", "NextFrame", "SwitchAudioTrack",
    "IncreaseVolume", "DecreaseVolume", "ResetVolume", "SetVolume", "ChangeVolume", "IncreaseSpeed",
    "DecreaseSpeed", "ResetSpeed", "SetSpeed", "ChangeSpeed", "SetAudioVideoOffset", "SetSubtitleVideoOffset",
    "SwitchUri", "Previous", "Next", "PlayerMediaInfoUpdated", "FileChooserRequest", "FileChooserAccept",
    "FileChooserIgnore", "ShowAboutDialog", "ShowVideoOffsetsDialog", "ShowPreferencesDialog",
    "ShowThirdPartyLicensesDialog", "Quit", "SaveWindowState", "ShowPlaybackView", "PlaybackError", "Warning",
    "ProblemReportDialogOpen", "ProblemReportDialogClosed", "CreateReportDialogOpen", "ToggleShowEditor",
    "EditorShow", "EditorRequestCutAreaAdjustment", "EditorSetStartPoint", "EditorSetEndPoint", "EditorStart",
    "EditorError", "EditorUpdate", "EditorRedrawRequest", "DoAutoStart"};

constexpr std::array<std::string_view, std::variant_size_v<AppChildMsg>> kAppChildMsgNames = {
    "PlayerInitialized", "PlayerMediaInfoUpdated", "PlayerDurationChanged", "PlayerPositionUpdated",
    "PlayerSeekDone", "PlayerEndOfStream", "PlayerStateChanged", "PlayerVolumeChanged", "PlayerSpeedChanged",
    "PlayerAudioVideoOffsetChanged", "PlayerSubtitleVideoOffsetChanged", "PlayerWarning", "PlayerError",
    "PlaylistChanged", "PlaylistSwitchUri", "PlaylistEndOfPlaylist", "PlaylistStateChanged",
    "PlaylistFileChooserRequest", "PreferencesSetAutoPlay", "VideoOffsetsDialogAudioVideoOffsetChanged",
    "VideoOffsetsDialogSubtitleVideoOffsetChanged", "MessageDialogCreateReport", "MessageDialogQuitApp"};

}  // namespace

std::string_view app_state_name(AppState state) {
    switch (state) {
        case AppState::SwitchingToNext: return "SwitchingToNext";
        case AppState::SwitchingToPrevious: return "SwitchingToPrevious";
        case AppState::Stopped: return "Stopped";
        case AppState::Paused: return "Paused";
        case AppState::Playing: return "Playing";
        case AppState::Buffering: return "Buffering";
        case AppState::Error: return "Error";
    }
    return "Stopped";
}

std::string_view app_msg_name(const AppMsg& message) {
    return kAppMsgNames[message.index()];
}

std::string_view app_child_msg_name(const AppChildMsg& message) {
    return kAppChildMsgNames[message.index()];
}

}  // namespace zyr_player::app
