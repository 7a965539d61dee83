// The names the log gives the main window's messages: scripts and the
// black-box tests find "App message: TogglePlayPause" lines by them.
#include <gtest/gtest.h>

#include <string_view>
#include <utility>
#include <vector>

#include "platform/component/message_name.h"
#include "src/app/messages.h"

namespace zyr_player::app {
namespace {

// Collects the name the component platform gives each alternative of a std::variant message type,
// in the variant's own declaration order, so the test below pins both the names and their order.
// The vector is built from the types alone, and no message value is ever constructed.
template <class Variant>
std::vector<std::string_view> names() {
    return []<std::size_t... I>(std::index_sequence<I...>) {
        // Each element is a std::string_view, so the comparison with the expected list compares
        // characters, not pointers. Two names match when their text matches, wherever
        // message_name_v keeps it.
        return std::vector<std::string_view>{
            platform::component::message_name_v<std::variant_alternative_t<I, Variant>>...};
    }
    (std::make_index_sequence<std::variant_size_v<Variant>>());
}

// Fixes the exact name of every alternative of both message variants. EXPECT_EQ on two vectors
// needs equal length and equal elements position by position. Adding, removing, renaming or
// reordering a message therefore fails this test until the list here is edited to match. That edit
// is the point at which anything reading the log by these names has to be checked too.
TEST(AppMessageNames, AreTheNamesTheLogHasAlwaysUsed) {
    // AppMsg must have exactly 55 alternatives, in this order. A name may appear in both lists, as
    // PlayerInitialized, PlayerMediaInfoUpdated, EditorRequestCutAreaAdjustment and EditorError
    // do, because each variant is checked on its own. Within one list a repeated name would still
    // pass here, since nothing compares the entries with each other.
    EXPECT_EQ(names<AppMsg>(), (std::vector<std::string_view>{"PlayerInitialized",
                                                              "TogglePlaylistVisibility",
                                                              "ShowPlaylist",
                                                              "ShowPlaylistChanged",
                                                              "TogglePlayPause",
                                                              "ToggleFullScreen",
                                                              "DumpPipeline",
                                                              "OpenProcDir",
                                                              "Stop",
                                                              "Stopped",
                                                              "Seek",
                                                              "NextFrame",
                                                              "SwitchAudioTrack",
                                                              "IncreaseVolume",
                                                              "DecreaseVolume",
                                                              "ResetVolume",
                                                              "SetVolume",
                                                              "ChangeVolume",
                                                              "IncreaseSpeed",
                                                              "DecreaseSpeed",
                                                              "ResetSpeed",
                                                              "SetSpeed",
                                                              "ChangeSpeed",
                                                              "SetAudioVideoOffset",
                                                              "SetSubtitleVideoOffset",
                                                              "SwitchUri",
                                                              "Previous",
                                                              "Next",
                                                              "PlayerMediaInfoUpdated",
                                                              "FileChooserRequest",
                                                              "FileChooserAccept",
                                                              "FileChooserIgnore",
                                                              "ShowAboutDialog",
                                                              "ShowVideoOffsetsDialog",
                                                              "ShowPreferencesDialog",
                                                              "ShowThirdPartyLicensesDialog",
                                                              "Quit",
                                                              "SaveWindowState",
                                                              "ShowPlaybackView",
                                                              "PlaybackError",
                                                              "Warning",
                                                              "ProblemReportDialogOpen",
                                                              "ProblemReportDialogClosed",
                                                              "CreateReportDialogOpen",
                                                              "ToggleShowEditor",
                                                              "EditorShow",
                                                              "EditorRequestCutAreaAdjustment",
                                                              "EditorSetStartPoint",
                                                              "EditorSetEndPoint",
                                                              "EditorStart",
                                                              "EditorError",
                                                              "EditorUpdate",
                                                              "EditorRedrawRequest",
                                                              "EditorUpdateCutRect",
                                                              "DoAutoStart"}));
    // AppChildMsg is the type AppHarness::child_event sends through the command sender, and it
    // must have exactly 35 alternatives in this order. Going by their prefixes, the names fall
    // into groups: player, playlist, preferences, editor, video offsets dialog and message dialog.
    // Moving a name to another group's position still fails this test, because order is compared,
    // not just membership.
    EXPECT_EQ(names<AppChildMsg>(), (std::vector<std::string_view>{"PlayerInitialized",
                                                                   "PlayerMediaInfoUpdated",
                                                                   "PlayerDurationChanged",
                                                                   "PlayerPositionUpdated",
                                                                   "PlayerSeekDone",
                                                                   "PlayerEndOfStream",
                                                                   "PlayerStateChanged",
                                                                   "PlayerVolumeChanged",
                                                                   "PlayerSpeedChanged",
                                                                   "PlayerAudioVideoOffsetChanged",
                                                                   "PlayerSubtitleVideoOffsetChanged",
                                                                   "PlayerWarning",
                                                                   "PlayerError",
                                                                   "PlayerAwaiting",
                                                                   "PlaylistChanged",
                                                                   "PlaylistSwitchUri",
                                                                   "PlaylistEndOfPlaylist",
                                                                   "PlaylistStateChanged",
                                                                   "PlaylistFileChooserRequest",
                                                                   "PreferencesSetColorScheme",
                                                                   "PreferencesSetAutoPlay",
                                                                   "PreferencesSetDecoderRank",
                                                                   "EditorXChanged",
                                                                   "EditorYChanged",
                                                                   "EditorWidthChanged",
                                                                   "EditorHeightChanged",
                                                                   "EditorRequestStartPoint",
                                                                   "EditorRequestEndPoint",
                                                                   "EditorRequestCutAreaAdjustment",
                                                                   "EditorRequestStart",
                                                                   "EditorError",
                                                                   "VideoOffsetsDialogAudioVideoOffsetChanged",
                                                                   "VideoOffsetsDialogSubtitleVideoOffsetChanged",
                                                                   "MessageDialogCreateReport",
                                                                   "MessageDialogQuitApp"}));
}

}  // namespace
}  // namespace zyr_player::app
