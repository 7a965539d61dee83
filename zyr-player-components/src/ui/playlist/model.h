// The playlist's messages and its logic, free of widgets: which entry plays,
// what comes next, repeat, sorting, adding, removing and moving entries.
//
// The logic works on the entries through PlaylistRows and reaches the world
// through PlaylistEffects, so the component (widget.h) can back them with its
// list box and its input queue, and tests with plain vectors.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zyr-player-components/src/ui/playlist/entry.h"

namespace zyr_player_components::ui::playlist {

enum class PlaylistChange { Added, Removed, Updated, Reordered };
enum class PlaylistState { Stopped, Playing, Stopping };
enum class SortBy { StartTime, ShortUri };
enum class RepeatMode { Off, All };

std::string_view playlist_change_name(PlaylistChange change);
std::string_view playlist_state_name(PlaylistState state);
std::string_view sort_by_name(SortBy by);
std::string_view repeat_mode_name(RepeatMode mode);

namespace playlist_input {
struct Start {};
struct Stop {};
struct Previous {};
struct Next {};
struct PlayerPlaying {};
struct PlayerStopped {};
struct Activate {
    unsigned position;
};
struct Switch {
    PlaylistEntryIndex index;
};
struct EndOfPlaylist {
    PlaylistEntryIndex index;  // the entry that was playing
};
struct Add {
    std::vector<std::filesystem::path> paths;
};
// A row's requests reach the playlist unchanged.
using playlist_entry_output::AddAfter;
using playlist_entry_output::AddBefore;
using playlist_entry_output::Move;
using playlist_entry_output::Remove;
using playlist_entry_output::Updated;
struct FetchMetadata {};
struct FileChooserRequest {};
struct Sort {
    SortBy by;
};
struct ToggleRepeat {};
struct FetchMetadataForUri {
    std::string uri;
    PlaylistEntrySender sender;
    FetchId fetch = 0;
};
// The program is quitting: files still waiting to be added, and any added
// from now on, are dropped.
struct Quit {};
}  // namespace playlist_input

using PlaylistComponentInput =
    std::variant<playlist_input::Start, playlist_input::Stop, playlist_input::Previous, playlist_input::Next,
                 playlist_input::PlayerPlaying, playlist_input::PlayerStopped, playlist_input::Activate,
                 playlist_input::Switch, playlist_input::EndOfPlaylist, playlist_input::Add, playlist_input::AddBefore,
                 playlist_input::AddAfter, playlist_input::Remove, playlist_input::Updated, playlist_input::Move,
                 playlist_input::FetchMetadata, playlist_input::FileChooserRequest, playlist_input::Sort,
                 playlist_input::ToggleRepeat, playlist_input::FetchMetadataForUri, playlist_input::Quit>;

namespace playlist_output {
struct Changed {
    PlaylistChange change;
};
struct SwitchUri {
    std::string uri;
};
struct EndOfPlaylist {};
struct StateChanged {
    PlaylistState state;
};
struct FileChooserRequest {};
}  // namespace playlist_output

using PlaylistComponentOutput =
    std::variant<playlist_output::Changed, playlist_output::SwitchUri, playlist_output::EndOfPlaylist,
                 playlist_output::StateChanged, playlist_output::FileChooserRequest>;

// The fixed forward of an entry's outputs into the playlist's input.
PlaylistComponentInput from_entry_output(PlaylistEntryOutput output);

// The entries, in list order.
class PlaylistRows {
public:
    virtual ~PlaylistRows() = default;
    virtual std::size_t size() const = 0;
    virtual const PlaylistEntryIndex& index(std::size_t position) const = 0;
    virtual std::optional<std::size_t> position(const PlaylistEntryIndex& index) const = 0;
    virtual const PlaylistEntryData& data(std::size_t position) const = 0;
    // Builds a new entry at `position` (at most size()).
    virtual void insert(std::size_t position, PlaylistEntryInit init) = 0;
    virtual void remove(std::size_t position) = 0;
    // Moves the entry at `from` so that it ends at `to`.
    virtual void move_to(std::size_t from, std::size_t to) = 0;
    virtual void swap(std::size_t a, std::size_t b) = 0;
    // Queues a message into the entry.
    virtual void send(std::size_t position, PlaylistEntryInput message) = 0;
};

// Everything the logic does besides changing the entries.
class PlaylistEffects {
public:
    virtual ~PlaylistEffects() = default;
    // Into the playlist's own input, handled after the current message.
    virtual void queue(PlaylistComponentInput input) = 0;
    virtual void output(PlaylistComponentOutput output) = 0;
    // The playlist's command to itself: whether the list is empty.
    virtual void show_placeholder(bool empty) = 0;
    // Runs the metadata job for an entry; dropped when the pool is gone.
    virtual void fetch_metadata(playlist_input::FetchMetadataForUri request) = 0;
};

// The playlist's own state.
class Playlist {
public:
    explicit Playlist(bool start_empty) : placeholder_(start_empty) {}

    void update(PlaylistComponentInput input, PlaylistRows& rows, PlaylistEffects& effects);
    // The command result: the placeholder replaces the list while it is empty.
    void set_placeholder(bool empty) { placeholder_ = empty; }

    // Inserts one entry per path at `position`, as init does with the command
    // line: the first kAddBatch at once, the rest after them in later turns of
    // the main loop (each entry starts a watch and a discovery and adds a row,
    // and thousands at once held the window for seconds).
    static constexpr std::size_t kAddBatch = 200;
    static void add_files(PlaylistRows& rows, PlaylistEffects& effects, std::size_t position,
                          std::vector<std::filesystem::path> paths);

    const std::optional<PlaylistEntryIndex>& active() const { return active_; }
    bool placeholder() const { return placeholder_; }
    RepeatMode repeat() const { return repeat_; }
    PlaylistState state() const { return state_; }
    bool quitting() const { return quitting_; }

private:
    void switch_to_next(PlaylistRows& rows, PlaylistEffects& effects, bool removing_active);
    void deactivate_all(PlaylistRows& rows);

    std::optional<PlaylistEntryIndex> active_;
    bool placeholder_;
    RepeatMode repeat_ = RepeatMode::Off;
    PlaylistState state_ = PlaylistState::Stopped;
    // A stop asked for and not yet confirmed by the player. The player may still
    // report the start of the file it was switching to before it stops; that
    // late Playing must not cancel the stop, or the stop is never reported.
    bool stop_pending_ = false;
    // A long command line is still being added in batches when a quit comes:
    // each batch would hold the quit with its rows, watches and discoveries.
    bool quitting_ = false;
};

// Insertion sort by adjacent swaps; equal keys keep their order.
void sort_entries(PlaylistRows& rows, SortBy by);

// The entry made for one added path: its URI (or the path's text and the
// conversion error) and its file name.
PlaylistEntryInit entry_for_path(const std::filesystem::path& path);

}  // namespace zyr_player_components::ui::playlist
