// What a failed load tells the user: the file, then the reason GStreamer gave.
//
// A pipeline that cannot start (a source that cannot open its file) reaches the
// play library only as the failed state change: its own report is "Failed to
// play", and the source's error, posted while the pipeline started, is flushed
// with the pipeline's bus when the play library stops it. The engine therefore
// keeps the first element error of each load as it is posted (a sync handler
// on the pipeline's bus) and adds it to the play library's report when that
// report does not already carry it.
#pragma once

#include <gst/gst.h>

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/error/error.h"
#include "zyr-player-components/src/player/player_message.h"

namespace zyr_player_components::player {

// An element's error as posted: its message, and the reason from its debug
// text (what follows the source location on the first line; empty when none).
struct ElementError {
    std::string message;
    std::string reason;
};

// The error of an ERROR message; none for any other message.
std::optional<ElementError> element_error_of(GstMessage* message);

// The first element error of each load. The play library gives the pipeline
// the URI of the next load on its own thread, once the last load's pipeline has
// stopped: an error posted before that is the last load's, even when the next
// load was asked already. Recorded from streaming and state-change threads,
// taken on the main thread; its lock is held for no more than a copy.
class FirstElementError {
public:
    // Main thread: `load` was asked of the play object, after those asked before.
    void requested(LoadId load);
    // The play library's thread: the pipeline took the URI of the next load asked.
    void uri_taken();
    // An error of the load the pipeline runs.
    void record(ElementError error);
    // The first error of `load`; those of earlier loads are forgotten.
    std::optional<ElementError> take(LoadId load);

private:
    std::mutex mutex_;
    std::deque<LoadId> requested_;
    LoadId running_ = 0;
    std::map<LoadId, ElementError> first_;
};

// The user's form of a location: a local file's path, any other URI as it is.
std::string displayed_location(const std::string& uri);

// The play library's `play_error` for the load of `uri`, named by its
// location, with the element's error (`element`) as its cause when the play
// library's text does not hold it already.
platform::Error load_error(const std::string& uri, platform::Error play_error,
                           const std::optional<ElementError>& element);

}  // namespace zyr_player_components::player
