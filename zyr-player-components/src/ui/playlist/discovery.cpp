#include "zyr-player-components/src/ui/playlist/discovery.h"

#include <gst/pbutils/pbutils.h>

#include "platform/gobj/ref.h"
#include "platform/heap/heap.h"

namespace zyr_player_components::ui::playlist {

namespace {

void discover(const std::string& uri, const PlaylistEntrySender& entry, FetchId fetch, GstClockTime timeout) {
    using platform::gobj::OwnedError;
    using platform::gobj::Ref;
    entry.try_send(playlist_entry_input::DiscoveryStarted{fetch});
    GError* error = nullptr;
    auto discoverer = Ref<GstDiscoverer>::take(gst_discoverer_new(timeout, &error));
    if (!discoverer) {
        OwnedError owned(error);
        entry.try_send(playlist_entry_input::UpdateMetadataError{owned ? owned->message : "Unknown error", fetch});
        return;
    }
    auto info = Ref<GstDiscovererInfo>::take(gst_discoverer_discover_uri(discoverer.get(), uri.c_str(), &error));
    OwnedError owned(error);
    // A timeout comes with its result but without an error of its own that
    // says so; the result carries it to the row.
    const bool timed_out = info && gst_discoverer_info_get_result(info.get()) == GST_DISCOVERER_TIMEOUT;
    if (owned && !timed_out) {
        entry.try_send(playlist_entry_input::UpdateMetadataError{owned->message, fetch});
    } else if (info) {
        entry.try_send(playlist_entry_input::UpdateMetadata{std::move(info), fetch});
    } else {
        entry.try_send(playlist_entry_input::UpdateMetadataError{"Unknown error", fetch});
    }
}

}  // namespace

void run_metadata_job(const std::string& uri, const PlaylistEntrySender& entry, FetchId fetch, GstClockTime timeout) {
    discover(uri, entry, fetch, timeout);
    // A discovery's pipeline allocates on streaming threads that live only as
    // long as it does, each in a malloc arena of its own; what they free stays
    // with the process. Thousands of discoveries in a row grew a long
    // playlist's start by a few hundred MB: hand the free pages back after each.
    platform::heap::release_free_pages();
}

}  // namespace zyr_player_components::ui::playlist
