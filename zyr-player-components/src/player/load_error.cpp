/*
 * Turns the errors of a failed load into the message the user sees. element_error_of takes an
 * element's message and reason from an ERROR message. FirstElementError keeps the first such error
 * under the load the pipeline was running at the time, which it learns from a queue of requested
 * loads that each uri_taken advances. load_error then places that error beneath the play library's
 * own error chain and names the file in front of it.
 */
#include "zyr-player-components/src/player/load_error.h"

#include <utility>

#include "platform/gobj/ref.h"

namespace zyr_player_components::player {

std::optional<ElementError> element_error_of(GstMessage* message) {
    if (!message || GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR) return std::nullopt;
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    ElementError result;
    if (error && error->message) result.message = error->message;
    if (debug) {
        // "file.c(553): function (): /path/of/element:\nNo such file \"/x\"": the
        // location is for developers, the lines after it say why.
        const std::string text = debug;
        const auto line_end = text.find('\n');
        // When the debug text has no newline, reason stays empty and only the element's message is
        // used.
        if (line_end != std::string::npos) result.reason = text.substr(line_end + 1);
    }
    if (error) g_error_free(error);
    g_free(debug);
    return result;
}

void FirstElementError::requested(LoadId load) {
    std::lock_guard lock(mutex_);
    requested_.push_back(load);
}

void FirstElementError::uri_taken() {
    std::lock_guard lock(mutex_);
    if (requested_.empty()) return;
    // Each uri_taken takes the oldest requested load. With nothing queued, the running load stays
    // as it was.
    running_ = requested_.front();
    requested_.pop_front();
}

void FirstElementError::record(ElementError error) {
    std::lock_guard lock(mutex_);
    // try_emplace keeps only the first error of a load; later ones are dropped. Errors posted
    // before any uri_taken are kept under load 0.
    first_.try_emplace(running_, std::move(error));
}

std::optional<ElementError> FirstElementError::take(LoadId load) {
    std::lock_guard lock(mutex_);
    std::optional<ElementError> taken;
    if (auto it = first_.find(load); it != first_.end()) taken = std::move(it->second);
    // upper_bound makes the erase include `load` itself: taking load 3 drops the entries of 1, 2
    // and 3 and keeps those of 4 and later, which may belong to a load that is already running.
    first_.erase(first_.begin(), first_.upper_bound(load));
    return taken;
}

std::string displayed_location(const std::string& uri) {
    platform::gobj::OwnedString path(g_filename_from_uri(uri.c_str(), nullptr, nullptr));
    if (!path) return uri;
    platform::gobj::OwnedString shown(g_filename_display_name(path.get()));
    return shown.get();
}

platform::Error load_error(const std::string& uri, platform::Error play_error,
                           const std::optional<ElementError>& element) {
    platform::Error error = std::move(play_error);
    // The element's error is added only when it has a message and the play library's text does not
    // already contain it.
    if (element && !element->message.empty() && error.message().find(element->message) == std::string::npos) {
        platform::Error cause = element->reason.empty() ? platform::Error(element->message)
                                                        : platform::Error(element->reason).context(element->message);
        // The play library's sentence stays outermost: the element's error is why it failed.
        std::vector<std::string> chain = error.chain();
        // Wrapping from the last entry of the chain to the first rebuilds it around the cause,
        // with the first entry outermost again. For chain [A, B] and cause C, the result reads A,
        // then B, then C.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) cause = std::move(cause).context(*it);
        error = std::move(cause);
    }
    // An empty URI gets no "Cannot play" prefix.
    if (uri.empty()) return error;
    return std::move(error).context("Cannot play '" + displayed_location(uri) + "'");
}

}  // namespace zyr_player_components::player
