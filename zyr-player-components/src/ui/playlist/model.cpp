/*
 * Implements the playlist's widget-free logic. Playlist::update takes one input message, changes
 * the entries only through PlaylistRows and reports everything else through PlaylistEffects;
 * follow-up work, such as a Switch or the next batch of added files, is queued back into the
 * playlist's own input rather than done at once. The active entry is held by its
 * PlaylistEntryIndex rather than its position, so every handler looks its position up again and
 * drops the message when the entry is gone. Free helpers build entry inits from paths, forward
 * entry outputs, name the enums for logs and sort the rows.
 */
#include "zyr-player-components/src/ui/playlist/model.h"

#include <glib.h>

#include "platform/component/overloaded.h"
#include "platform/display/display.h"
#include "platform/log/log.h"
#include "zyr-player-components/src/ui/playlist/log_targets.h"
#include "zyr-player-components/src/uri_helpers.h"

namespace zyr_player_components::ui::playlist {

namespace {

using platform::component::Overloaded;

// The bytes come back unchanged when they are valid UTF-8 and as an empty string otherwise, so
// text that is not UTF-8 never reaches an entry.
std::string lossless_text(const std::string& bytes) {
    return g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr) ? bytes : std::string();
}

// The last component of the path as its file name; none for the root, the
// parent reference or an empty path ("a/b/" and "a/b/." name "b").
std::optional<std::string> last_component(const std::filesystem::path& path) {
    // Keeps the last component that is neither empty nor "."; iterating "a/b/" yields "a", "b" and
    // an empty part, so the empty part is skipped and "b" remains.
    std::optional<std::filesystem::path> last;
    for (const auto& part : path) {
        if (part.empty() || part == ".") continue;
        last = part;
    }
    // "/" has the root directory as its only component and "x/.." ends in the parent reference, so
    // both give no name; an empty path never sets `last`.
    if (!last || *last == ".." || *last == path.root_directory() || *last == path.root_name()) return std::nullopt;
    // A component that is not UTF-8 gives an empty name rather than none.
    return lossless_text(last->string());
}

// Shown as "Some(<RFC 3339 time>)" or "None" in the swap trace of the sort.
std::string start_time_debug(const PlaylistEntryData& data) {
    return data.start_time ? "Some(" + data.start_time->to_rfc3339() + ")" : "None";
}

bool key_less(const PlaylistEntryData& a, const PlaylistEntryData& b, SortBy by) {
    if (by == SortBy::ShortUri) return a.short_name < b.short_name;
    // An entry without a start time sorts before one with it, and two without compare equal (false
    // both ways), so the insertion sort keeps their order.
    if (!a.start_time || !b.start_time) return !a.start_time && b.start_time;
    return *a.start_time < *b.start_time;
}

std::string key_debug(const PlaylistEntryData& data, SortBy by) {
    return by == SortBy::ShortUri ? platform::display::quoted(data.short_name) : start_time_debug(data);
}

}  // namespace

std::string_view playlist_change_name(PlaylistChange change) {
    switch (change) {
        case PlaylistChange::Added: return "Added";
        case PlaylistChange::Removed: return "Removed";
        case PlaylistChange::Updated: return "Updated";
        case PlaylistChange::Reordered: return "Reordered";
    }
    // Reached only for a value outside the enumerators, such as a cast integer; leaving out a
    // default keeps compiler warnings for unhandled enumerators.
    return "?";
}

std::string_view playlist_state_name(PlaylistState state) {
    switch (state) {
        case PlaylistState::Stopped: return "Stopped";
        case PlaylistState::Playing: return "Playing";
        case PlaylistState::Stopping: return "Stopping";
    }
    return "?";
}

// Any value other than StartTime is named "ShortUri".
std::string_view sort_by_name(SortBy by) { return by == SortBy::StartTime ? "StartTime" : "ShortUri"; }

std::string_view repeat_mode_name(RepeatMode mode) { return mode == RepeatMode::Off ? "Off" : "All"; }

PlaylistComponentInput from_entry_output(PlaylistEntryOutput output) {
    namespace out = playlist_entry_output;
    namespace in = playlist_input;
    // Each entry output becomes the playlist input of the same name with its fields moved over;
    // std::visit needs a lambda for every alternative, so a new entry output must be added here.
    return std::visit(Overloaded{
                          [](out::Remove o) -> PlaylistComponentInput { return in::Remove{std::move(o.index)}; },
                          [](out::Updated o) -> PlaylistComponentInput { return in::Updated{std::move(o.index)}; },
                          [](out::Move o) -> PlaylistComponentInput {
                              return in::Move{std::move(o.index), o.target};
                          },
                          [](out::AddBefore o) -> PlaylistComponentInput {
                              return in::AddBefore{std::move(o.index), std::move(o.paths)};
                          },
                          [](out::AddAfter o) -> PlaylistComponentInput {
                              return in::AddAfter{std::move(o.index), std::move(o.paths)};
                          },
                          [](out::FetchMetadataForUri o) -> PlaylistComponentInput {
                              return in::FetchMetadataForUri{std::move(o.uri), std::move(o.sender), o.fetch};
                          },
                      },
                      std::move(output));
}

PlaylistEntryInit entry_for_path(const std::filesystem::path& path) {
    PlaylistEntryInit init;
    auto uri = uri_helpers::path_to_uri(path);
    // When the path cannot become a URI, the entry keeps the path's text (empty when it is not
    // UTF-8) as its uri and carries the conversion error.
    if (uri.ok()) {
        init.uri = std::move(uri).value();
    } else {
        init.uri = lossless_text(path.string());
        init.error = std::move(uri).error();
    }
    init.short_name = last_component(path);
    return init;
}

void Playlist::add_files(PlaylistRows& rows, PlaylistEffects& effects, std::size_t position,
                         std::vector<std::filesystem::path> paths) {
    // With 450 paths, 200 are inserted now and AddAfter is queued with 250; its turn inserts 200
    // more and queues the last 50.
    const std::size_t now = std::min(paths.size(), kAddBatch);
    for (std::size_t i = 0; i < now; ++i) rows.insert(position++, entry_for_path(paths[i]));
    // The rest follows the last one added, wherever that entry is by then.
    if (now > 0 && now < paths.size()) {
        paths.erase(paths.begin(), paths.begin() + static_cast<std::ptrdiff_t>(now));
        // The next batch is anchored on the index of the last entry inserted, not on a position,
        // so removals or moves before its turn do not misplace it; AddAfter appends at the end if
        // that entry is gone.
        effects.queue(playlist_input::AddAfter{rows.index(position - 1), std::move(paths)});
    }
    // Runs for an empty path list too: the placeholder is recomputed and Changed{Added} is output
    // even though nothing was inserted.
    effects.show_placeholder(rows.size() == 0);
    effects.output(playlist_output::Changed{PlaylistChange::Added});
}

void Playlist::deactivate_all(PlaylistRows& rows) {
    for (std::size_t p = 0; p < rows.size(); ++p) rows.send(p, playlist_entry_input::Deactivate{});
}

void Playlist::switch_to_next(PlaylistRows& rows, PlaylistEffects& effects, bool removing_active) {
    // With no active entry there is nothing to advance from, and nothing is queued.
    if (!active_) return;
    const auto p = rows.position(*active_);
    // If the active entry is no longer found, both branches below are skipped and the playlist
    // ends.
    if (p && *p + 1 < rows.size()) {
        ZLOG_DEBUG(kWidgetTarget, "Playlist next -> switch to index " + std::to_string(*p + 1));
        effects.queue(playlist_input::Switch{rows.index(*p + 1)});
        return;
    }
    // When the active entry is about to be removed and is the only one, the
    // first entry is that very entry: wrapping to it would leave the playlist
    // pointing at nothing, so the playlist ends instead.
    const bool first_survives = !(removing_active && rows.size() == 1);
    // With 3 rows, the active one at position 2 and repeat All, this queues Switch to position 0;
    // removing the only row, which is active, leaves first_survives false.
    if (p && repeat_ == RepeatMode::All && rows.size() > 0 && first_survives) {
        ZLOG_DEBUG(kWidgetTarget, "Playlist repeat all -> switch to index 0");
        effects.queue(playlist_input::Switch{rows.index(0)});
        return;
    }
    // The ended entry is carried along, but the EndOfPlaylist handler does not use it.
    effects.queue(playlist_input::EndOfPlaylist{*active_});
}

void Playlist::update(PlaylistComponentInput input, PlaylistRows& rows, PlaylistEffects& effects) {
    namespace in = playlist_input;
    using playlist_output::Changed;
    std::visit(Overloaded{
                   [&](in::Start) {
                       ZLOG_DEBUG(kWidgetTarget, "Playlist start");
                       // With no rows, Start queues nothing.
                       if (rows.size() > 0) effects.queue(in::Switch{rows.index(0)});
                   },
                   [&](in::Stop) {
                       // Stop only marks the stop; Stopped is reported when PlayerStopped arrives.
                       state_ = PlaylistState::Stopping;
                       stop_pending_ = true;
                       effects.output(playlist_output::StateChanged{PlaylistState::Stopping});
                   },
                   [&](in::Previous) {
                       if (!active_) return;
                       const auto p = rows.position(*active_);
                       if (!p) return;
                       // At the first position, Previous switches to the active entry again
                       // instead of moving.
                       const std::size_t target = *p > 0 ? *p - 1 : *p;
                       ZLOG_DEBUG(kWidgetTarget, "Playlist previous -> switch to index " + std::to_string(target));
                       effects.queue(in::Switch{rows.index(target)});
                   },
                   [&](in::Next) { switch_to_next(rows, effects, false); },
                   [&](in::PlayerPlaying) {
                       // While a stop is pending, a late Playing leaves state_ as it is.
                       if (!stop_pending_) state_ = PlaylistState::Playing;
                   },
                   [&](in::PlayerStopped) {
                       // A PlayerStopped that no Stop asked for is ignored here.
                       if (state_ != PlaylistState::Stopping) return;
                       stop_pending_ = false;
                       deactivate_all(rows);
                       active_.reset();
                       effects.output(playlist_output::StateChanged{PlaylistState::Stopped});
                   },
                   [&](in::Activate m) {
                       // The position comes from the list box row; positions past the end are
                       // ignored.
                       if (m.position < rows.size()) effects.queue(in::Switch{rows.index(m.position)});
                   },
                   [&](in::Switch m) {
                       // The entry may have been removed after the switch was queued.
                       const auto p = rows.position(m.index);
                       if (!p) return;
                       deactivate_all(rows);
                       rows.send(*p, playlist_entry_input::Activate{});
                       active_ = m.index;
                       // A new file starts after the stop: its Playing counts again.
                       stop_pending_ = false;
                       // The URI sent is the entry's uri field, which may be the path's text when
                       // conversion failed.
                       effects.output(playlist_output::SwitchUri{rows.data(*p).uri});
                   },
                   [&](in::EndOfPlaylist) {
                       deactivate_all(rows);
                       active_.reset();
                       effects.output(playlist_output::EndOfPlaylist{});
                   },
                   [&](in::Add m) {
                       // Add appends at the end of the list.
                       if (!quitting_) add_files(rows, effects, rows.size(), std::move(m.paths));
                   },
                   [&](in::AddBefore m) {
                       if (quitting_) return;
                       // Files dropped on an entry that is gone meanwhile still arrive, at the end.
                       add_files(rows, effects, rows.position(m.index).value_or(rows.size()), std::move(m.paths));
                   },
                   [&](in::AddAfter m) {
                       if (quitting_) return;
                       const auto p = rows.position(m.index);
                       // Inserts right after the entry, or at the end when it is gone.
                       add_files(rows, effects, p ? std::min(*p + 1, rows.size()) : rows.size(), std::move(m.paths));
                   },
                   [&](in::Remove m) {
                       ZLOG_DEBUG(kWidgetTarget, "Remove item " + m.index.debug_string());
                       const auto p = rows.position(m.index);
                       if (!p) return;
                       // switch_to_next runs before the removal, while the active entry still has
                       // its position, so the next entry is found relative to it; the Switch it
                       // queues is handled after the entry is gone.
                       if (active_ && *active_ == m.index) switch_to_next(rows, effects, true);
                       rows.remove(*p);
                       effects.show_placeholder(rows.size() == 0);
                       effects.output(Changed{PlaylistChange::Removed});
                   },
                   [&](in::Updated m) {
                       // Changed is output even when the entry is gone; only the trace needs its
                       // position.
                       effects.output(Changed{PlaylistChange::Updated});
                       if (const auto p = rows.position(m.index))
                           ZLOG_TRACE(kWidgetTarget, "Updated item " + std::to_string(*p));
                   },
                   [&](in::Move m) {
                       // `target` must be an existing position; a target equal to size() is
                       // refused before the entry is looked up.
                       if (m.target >= rows.size()) return;
                       const auto from = rows.position(m.index);
                       if (!from) return;
                       ZLOG_TRACE(kWidgetTarget, "Move playlist entry from index " + std::to_string(*from) + " to " +
                                                     std::to_string(m.target));
                       rows.move_to(*from, m.target);
                       effects.output(Changed{PlaylistChange::Reordered});
                   },
                   [&](in::FetchMetadata) {
                       // Every entry is asked to fetch its metadata again.
                       for (std::size_t p = 0; p < rows.size(); ++p)
                           rows.send(p, playlist_entry_input::FetchMetadata{});
                   },
                   [&](in::FileChooserRequest) { effects.output(playlist_output::FileChooserRequest{}); },
                   [&](in::Sort m) {
                       ZLOG_DEBUG(kWidgetTarget, "Sort playlist by " + std::string(sort_by_name(m.by)));
                       sort_entries(rows, m.by);
                       effects.output(Changed{PlaylistChange::Reordered});
                   },
                   [&](in::ToggleRepeat) {
                       repeat_ = repeat_ == RepeatMode::Off ? RepeatMode::All : RepeatMode::Off;
                       ZLOG_DEBUG(kWidgetTarget, "Change repeat to " + std::string(repeat_mode_name(repeat_)));
                   },
                   [&](in::FetchMetadataForUri m) { effects.fetch_metadata(std::move(m)); },
                   [&](in::Quit) {
                       // Only the first Quit is logged; later ones change nothing.
                       if (!quitting_) ZLOG_DEBUG(kWidgetTarget, "Playlist quit: no more files are added");
                       quitting_ = true;
                   },
               },
               std::move(input));
}

void sort_entries(PlaylistRows& rows, SortBy by) {
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // Each row sinks left while it is strictly less than the row before it, so equal keys
        // never swap; a reversed list of n rows takes n(n-1)/2 swaps.
        for (std::size_t j = i; j > 0 && key_less(rows.data(j), rows.data(j - 1), by); --j) {
            ZLOG_TRACE(kModelTarget, "Swap item " + std::to_string(j) + "[" + key_debug(rows.data(j), by) +
                                         "] with item " + std::to_string(j - 1) + "[" +
                                         key_debug(rows.data(j - 1), by) + "]");
            rows.swap(j, j - 1);
        }
    }
}

}  // namespace zyr_player_components::ui::playlist
