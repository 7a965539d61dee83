// Memory an entry keeps of its file's discovery: discovers FILE COUNT times,
// applies each result to an entry of its own as the playlist does, and prints
// the heap bytes held per entry with the entries as they are, then with each
// entry also holding its whole discovery result (caps with codec headers,
// tags, table of contents), as a reference. Run with G_SLICE=always-malloc so
// GLib's slices show in the heap figures.
//
// usage: playlist_entry_memory_bench FILE COUNT
// prints: "bytes_per_entry bytes_per_entry_with_result"
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/gobj/ref.h"
#include "zyr-player-components/src/localization.h"
#include "zyr-player-components/src/ui/playlist/metadata.h"

using namespace zyr_player_components::ui::playlist;
using platform::gobj::Ref;

namespace {

std::size_t heap_bytes() {
    malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The heap the COUNT entries hold afterwards, with or without their results.
std::size_t entries_bytes(GstDiscoverer* discoverer, const char* uri, int count, bool keep_results) {
    std::vector<PlaylistEntryData> entries;
    std::vector<Ref<GstDiscovererInfo>> results;
    entries.reserve(count);
    results.reserve(count);
    const std::size_t before = heap_bytes();
    for (int i = 0; i < count; ++i) {
        GError* error = nullptr;
        auto info = Ref<GstDiscovererInfo>::take(gst_discoverer_discover_uri(discoverer, uri, &error));
        if (!info || gst_discoverer_info_get_result(info.get()) != GST_DISCOVERER_OK) {
            std::fprintf(stderr, "cannot discover %s: %s\n", uri, error ? error->message : "no result");
            std::exit(1);
        }
        entries.push_back(PlaylistEntryData::from_init({uri, std::nullopt, {}}));
        apply_discovery(entries.back(), info.get());
        if (keep_results) results.push_back(std::move(info));
    }
    return heap_bytes() - before;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FILE COUNT\n", argv[0]);
        return 2;
    }
    gst_init(nullptr, nullptr);
    zyr_player_components::localization::init();
    gchar* uri = gst_filename_to_uri(argv[1], nullptr);
    const int count = std::atoi(argv[2]);
    auto discoverer = Ref<GstDiscoverer>::take(gst_discoverer_new(10 * GST_SECOND, nullptr));
    // Caches of GStreamer and the allocator fill on the first discoveries.
    entries_bytes(discoverer.get(), uri, 20, true);
    const std::size_t kept = entries_bytes(discoverer.get(), uri, count, false);
    const std::size_t with_results = entries_bytes(discoverer.get(), uri, count, true);
    std::printf("%zu %zu\n", kept / count, with_results / count);
    g_free(uri);
    return 0;
}
