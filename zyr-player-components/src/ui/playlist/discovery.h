// The metadata job: one media discovery of a URI on a thread of the
// playlist's pool, answered into the requesting entry's input.
#pragma once

#include <gst/gst.h>

#include <chrono>
#include <string>

#include "zyr-player-components/src/ui/playlist/entry.h"

namespace zyr_player_components::ui::playlist {

// How long one discovery may take before it reports a timeout.
inline constexpr GstClockTime kDiscoveryTimeout = 10 * GST_SECOND;

// How long the end of the program waits for the discoveries still running. A
// discovery whose pipeline hangs in GStreamer never returns, its timeout
// notwithstanding (stopping the pipeline hangs too): its thread is left behind.
inline constexpr std::chrono::milliseconds kDiscoveryShutdownBound{2000};

// Runs the discovery synchronously and sends the entry UpdateMetadata or
// UpdateMetadataError, tagged with `fetch`. An entry that is gone drops it.
void run_metadata_job(const std::string& uri, const PlaylistEntrySender& entry, FetchId fetch,
                      GstClockTime timeout = kDiscoveryTimeout);

}  // namespace zyr_player_components::ui::playlist
