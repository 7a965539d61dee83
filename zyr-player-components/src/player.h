// The player engine: one play object of the GStreamer play library, built
// around the GTK 4 paintable video sink, whose bus messages become
// PlayerMessage values for the video view. Free of widgets: the view shows the
// sink's "paintable"; the engine only plays.
#pragma once

#include <gst/gst.h>
#include <gst/play/play.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/error/error.h"
#include "platform/gobj/ref.h"
#include "platform/gobj/signal.h"
#include "zyr-player-components/src/player/playback_state.h"
#include "zyr-player-components/src/player/player_data.h"
#include "zyr-player-components/src/player/player_message.h"

namespace zyr_player_components::player {

// Whether the media has an audio stream at `stream_index`; the error says which is missing.
platform::Status audio_stream_exists(GstPlayMediaInfo* info, std::int32_t stream_index);

class Player {
public:
    // How long the end of the program waits for an engine's pipeline to be released.
    static constexpr std::chrono::milliseconds release_bound{2000};

    // Builds the play object and watches its bus on the main context. Call on
    // the GTK main thread: every message reaches `sender` there, in bus order.
    static platform::Result<std::unique_ptr<Player>> create(const PlayerConfig& config, PlayerSender sender);
    // Releases the play object on a thread of its own and returns at once: the
    // window never waits for a pipeline that does not stop, which is left behind.
    ~Player();
    // Drops `player` and waits at most `bound` for its pipeline to be released
    // (logged when it is not): for the end of the program, when no window
    // waits, so that the pipeline has stopped before the process ends.
    static bool release_and_wait(std::unique_ptr<Player> player, std::chrono::milliseconds bound);
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // `load` numbers this load for the reports that belong to it (see LoadId).
    void set_uri(const std::string& uri, LoadId load);
    void play();
    void pause();
    void stop();
    void seek(double seconds);
    // One frame forward (one buffer, flushing, at normal rate).
    void next_frame();
    void set_volume(double volume);
    double rate() const;
    void set_rate(double rate);
    void set_audio_track_enabled(bool enabled);
    platform::Status set_audio_track(std::int32_t stream_index);
    void set_audio_video_offset(std::int64_t nanoseconds);
    void set_subtitle_video_offset(std::int64_t nanoseconds);
    // Writes the pipeline's graph into GST_DEBUG_DUMP_DOT_DIR, named with a time stamp and `name`.
    void dump_pipeline(const std::string& name);

    // The paintable sink; the view shows its "paintable" property.
    GstElement* sink() const { return sink_.get(); }
    GstPlay* play_object() const { return play_.get(); }

    struct Release;

private:
    Player() = default;
    // Everything ~Player does; the play object's release, none when there was none.
    std::shared_ptr<Release> start_release();

    platform::gobj::Ref<GstElement> sink_;
    platform::gobj::Ref<GstPlayVideoRenderer> renderer_;
    platform::gobj::Ref<GstPlay> play_;
    platform::gobj::Ref<GstBus> bus_;
    // The pipeline's own bus, on which element errors are seen as they are posted.
    platform::gobj::Ref<GstBus> pipeline_bus_;
    // As the pipeline's flags were set at creation: audio on.
    bool audio_enabled_ = true;
    GSource* watch_ = nullptr;
    std::shared_ptr<SharedPlayerData> data_;
    platform::gobj::SignalConnection audio_video_offset_notify_;
    platform::gobj::SignalConnection subtitle_video_offset_notify_;
    platform::gobj::SignalConnection element_error_sync_;
    platform::gobj::SignalConnection uri_taken_;
};

}  // namespace zyr_player_components::player
