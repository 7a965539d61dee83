/*
 * Turns each message from the play library's bus into PlayerMessage values sent through
 * PlayerData; the caller holds the data's lock. State changes pass through update_state. Errors
 * are joined with the first element error recorded for the load the bus is on. URI_LOADED moves
 * bus_load and bus_uri forward from the queues of requested loads, so every later report carries
 * the number and file of the load it belongs to.
 */
#include "zyr-player-components/src/player/play_message.h"

#include "platform/gobj/ref.h"
#include "zyr-player-components/src/player/load_error.h"
#include "zyr-player-components/src/player/time.h"

namespace zyr_player_components::player {

namespace {

// The GLib error's message; the details structure is not used.
platform::Error parsed_error(GError* error, GstStructure* details) {
    // Takes ownership of both. The details are freed unread, and the GError is freed once its text
    // has been copied.
    if (details) gst_structure_free(details);
    if (!error) return platform::Error("Unknown error");
    platform::Error result(error->message ? error->message : "");
    g_error_free(error);
    return result;
}

}  // namespace

void handle_play_message(PlayerData& data, GstPlay* play, GstMessage* message) {
    if (!gst_play_is_play_message(message)) return;
    GstPlayMessage type;
    gst_play_message_parse_type(message, &type);
    switch (type) {
        case GST_PLAY_MESSAGE_POSITION_UPDATED: {
            GstClockTime position = GST_CLOCK_TIME_NONE;
            gst_play_message_parse_position_updated(message, &position);
            // GST_CLOCK_TIME_NONE and any other invalid time is dropped instead of being sent as a
            // number of seconds.
            if (GST_CLOCK_TIME_IS_VALID(position))
                data.send(player_message::PositionUpdated{seconds_from_clock_time(position)});
            break;
        }
        case GST_PLAY_MESSAGE_DURATION_CHANGED: {
            GstClockTime duration = GST_CLOCK_TIME_NONE;
            gst_play_message_parse_duration_updated(message, &duration);
            if (GST_CLOCK_TIME_IS_VALID(duration))
                data.send(player_message::DurationChanged{seconds_from_clock_time(duration)});
            break;
        }
        case GST_PLAY_MESSAGE_STATE_CHANGED: {
            GstPlayState state = GST_PLAY_STATE_STOPPED;
            gst_play_message_parse_state_changed(message, &state);
            // A play state that from_play_state does not know is ignored.
            if (auto mapped = from_play_state(state)) update_state(data, *mapped);
            break;
        }
        case GST_PLAY_MESSAGE_END_OF_STREAM: {
            // The URI returned here is owned and freed by OwnedString. EndOfStream is sent only
            // when the play object has a URI.
            platform::gobj::OwnedString uri(gst_play_get_uri(play));
            if (uri) data.send(player_message::EndOfStream{uri.get()});
            break;
        }
        case GST_PLAY_MESSAGE_ERROR: {
            GError* error = nullptr;
            GstStructure* details = nullptr;
            gst_play_message_parse_error(message, &error, &details);
            // The state is set to Error before the Error message is sent. update_state then drops
            // the play library's STOPPED that comes after the error.
            update_state(data, PlaybackState::Error);
            data.send(player_message::Error{
                load_error(data.bus_uri, parsed_error(error, details), data.element_errors->take(data.bus_load)),
                data.bus_load});
            break;
        }
        case GST_PLAY_MESSAGE_WARNING: {
            GError* error = nullptr;
            GstStructure* details = nullptr;
            gst_play_message_parse_warning(message, &error, &details);
            data.send(player_message::Warning{parsed_error(error, details)});
            break;
        }
        case GST_PLAY_MESSAGE_VIDEO_DIMENSIONS_CHANGED: {
            guint width = 0;
            guint height = 0;
            gst_play_message_parse_video_dimensions_changed(message, &width, &height);
            data.send(player_message::VideoDimensionsChanged{static_cast<std::int32_t>(width),
                                                             static_cast<std::int32_t>(height)});
            break;
        }
        case GST_PLAY_MESSAGE_MEDIA_INFO_UPDATED: {
            GstPlayMediaInfo* info = nullptr;
            gst_play_message_parse_media_info_updated(message, &info);
            if (info)
                data.send(
                    player_message::MediaInfoUpdated{platform::gobj::Ref<GstPlayMediaInfo>::take(info), data.bus_load});
            break;
        }
        case GST_PLAY_MESSAGE_VOLUME_CHANGED: {
            gdouble volume = 0.0;
            gst_play_message_parse_volume_changed(message, &volume);
            data.send(player_message::VolumeChanged{volume});
            break;
        }
        case GST_PLAY_MESSAGE_SEEK_DONE: data.send(player_message::SeekDone{}); break;
        case GST_PLAY_MESSAGE_URI_LOADED:
            // One load number and one URI are taken from their queues per URI_LOADED, so the two
            // stay paired. An empty queue leaves the previous value in place.
            if (!data.loads_requested.empty()) {
                data.bus_load = data.loads_requested.front();
                data.loads_requested.pop_front();
            }
            if (!data.uris_requested.empty()) {
                data.bus_uri = std::move(data.uris_requested.front());
                data.uris_requested.pop_front();
            }
            break;
        // Buffering percentage and mute changes are not reported.
        case GST_PLAY_MESSAGE_BUFFERING:
        case GST_PLAY_MESSAGE_MUTE_CHANGED: break;
    }
}

}  // namespace zyr_player_components::player
