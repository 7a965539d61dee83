// One playlist entry: its messages and the state it keeps, free of widgets.
// The row component (factory.h) shows this state; the playlist reads it.
#pragma once

#include <gst/pbutils/pbutils.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/component/component.h"
#include "platform/component/item_list.h"
#include "platform/date/date.h"
#include "platform/error/error.h"
#include "platform/gobj/ref.h"
#include "zyr-player-components/src/ui/playlist/discovered_media.h"

namespace zyr_player_components::ui::playlist {

// The stable handle of an entry: it follows the entry when others are added,
// removed or moved, and reports no position once its own entry is removed.
using PlaylistEntryIndex = platform::component::EntryIndex;

enum class DropState { None, Above, Below };

// Which request an answer belongs to: each FetchMetadata of an entry counts
// one up, and only the answer to the newest request is applied.
using FetchId = std::uint64_t;

namespace playlist_entry_input {
struct Remove {
    PlaylistEntryIndex index;
};
struct Activate {};
struct Deactivate {};
struct FetchMetadata {};
// The discovery of a request runs now; until then the request only waits its turn.
struct DiscoveryStarted {
    FetchId fetch = 0;
};
struct UpdateMetadata {
    platform::gobj::Ref<GstDiscovererInfo> info;
    FetchId fetch = 0;
};
struct UpdateMetadataError {
    std::string text;
    FetchId fetch = 0;
};
struct SetDropState {
    DropState state;
};
struct EnterEvent {};
struct LeaveEvent {};
// Builds the row's widgets; the playlist sends it to the rows that come into view.
struct BuildRow {};
}  // namespace playlist_entry_input

using PlaylistEntryInput =
    std::variant<playlist_entry_input::Remove, playlist_entry_input::Activate, playlist_entry_input::Deactivate,
                 playlist_entry_input::FetchMetadata, playlist_entry_input::DiscoveryStarted,
                 playlist_entry_input::UpdateMetadata, playlist_entry_input::UpdateMetadataError,
                 playlist_entry_input::SetDropState, playlist_entry_input::EnterEvent, playlist_entry_input::LeaveEvent,
                 playlist_entry_input::BuildRow>;

using PlaylistEntrySender = platform::component::Sender<PlaylistEntryInput>;

namespace playlist_entry_output {
struct Remove {
    PlaylistEntryIndex index;
};
struct Updated {
    PlaylistEntryIndex index;
};
struct Move {
    PlaylistEntryIndex index;
    unsigned target;
};
struct AddBefore {
    PlaylistEntryIndex index;
    std::vector<std::filesystem::path> paths;
};
struct AddAfter {
    PlaylistEntryIndex index;
    std::vector<std::filesystem::path> paths;
};
struct FetchMetadataForUri {
    std::string uri;
    PlaylistEntrySender sender;
    FetchId fetch = 0;
};
}  // namespace playlist_entry_output

using PlaylistEntryOutput = std::variant<playlist_entry_output::Remove, playlist_entry_output::Updated,
                                         playlist_entry_output::Move, playlist_entry_output::AddBefore,
                                         playlist_entry_output::AddAfter, playlist_entry_output::FetchMetadataForUri>;

// What the playlist gives a new entry.
struct PlaylistEntryInit {
    std::string uri;
    std::optional<std::string> short_name;
    std::optional<platform::Error> error;  // the path could not be made a URI
};

// What an entry knows about its file. App and the clip editor read it on the
// main thread.
struct PlaylistEntryData {
    std::string uri;
    std::string short_name;                              // the file name, or the URI when there is none
    std::optional<double> duration;                      // seconds, to the millisecond
    std::string second_line;                             // Pango markup: the duration
    std::string third_line;                              // Pango markup: the recording date or the error
    std::optional<std::string> tooltip;                  // of the third line
    std::optional<platform::date::DateTime> start_time;  // recording start, local time
    std::optional<platform::Error> error;
    std::optional<DiscoveredMedia> media;  // of the last discovery result, whatever its result code
    bool fetching = false;
    // The newest request's discovery runs (it no longer waits for a worker).
    bool discovering = false;
    bool active = false;
    FetchId last_fetch = 0;
    // The third line shows the error, not a date.
    bool third_line_is_error = false;

    static PlaylistEntryData from_init(PlaylistEntryInit init);
};

}  // namespace zyr_player_components::ui::playlist
