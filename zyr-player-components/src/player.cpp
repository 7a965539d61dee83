#include "zyr-player-components/src/player.h"

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/log/log.h"
#include "zyr-player-components/src/player/play_message.h"
#include "zyr-player-components/src/player/time.h"

namespace zyr_player_components::player {

namespace {

constexpr const char* log_target = "zyr_player_components::player";
constexpr const char* paintable_sink_factory = "gtk4paintablesink";
constexpr const char* pipeline_flags = "soft-colorbalance+deinterlace+buffering+soft-volume+text+audio+video+vis";
constexpr guint position_update_interval_ms = 250;

using platform::Error;
using platform::gobj::Ref;

bool has_property(gpointer object, const char* name) {
    return g_object_class_find_property(G_OBJECT_GET_CLASS(object), name) != nullptr;
}

platform::Result<Ref<GstElement>> make_element(const char* factory) {
    GstElement* element = gst_element_factory_make(factory, nullptr);
    if (!element) return Error(std::string("Failed to create element from factory '") + factory + "'");
    // Our own reference: the renderer and bins that take the element later sink theirs.
    return Ref<GstElement>::ref_sink(element);
}

// The GL context the paintable renders with, if it has one.
bool paintable_has_gl_context(GObject* paintable) {
    if (!paintable || !has_property(paintable, "gl-context")) return false;
    GObject* context = nullptr;
    g_object_get(paintable, "gl-context", &context, nullptr);
    const bool present = context != nullptr;
    if (context) g_object_unref(context);
    return present;
}

bool factory_exists(const char* name) {
    GstElementFactory* factory = gst_element_factory_find(name);
    if (!factory) return false;
    gst_object_unref(factory);
    return true;
}

platform::Status set_flags_from_text(GstElement* pipeline, const char* text) {
    GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(pipeline), "flags");
    if (!spec) return Error("The playback pipeline has no property 'flags'");
    GValue value = G_VALUE_INIT;
    g_value_init(&value, spec->value_type);
    if (!gst_value_deserialize(&value, text)) {
        g_value_unset(&value);
        return Error(std::string("Cannot parse playback flags '") + text + "'");
    }
    g_object_set_property(G_OBJECT(pipeline), "flags", &value);
    g_value_unset(&value);
    return {};
}

// What the bus watch holds: weak references only, so dropping the Player ends it.
struct WatchContext {
    GWeakRef play;
    std::weak_ptr<SharedPlayerData> data;

    explicit WatchContext(GstPlay* object, std::weak_ptr<SharedPlayerData> shared) : data(std::move(shared)) {
        g_weak_ref_init(&play, object);
    }
    ~WatchContext() { g_weak_ref_clear(&play); }
};

gboolean on_bus_message(GstBus*, GstMessage* message, gpointer user_data) {
    auto* context = static_cast<WatchContext*>(user_data);
    auto play = Ref<GstPlay>::take(static_cast<GstPlay*>(g_weak_ref_get(&context->play)));
    std::shared_ptr<SharedPlayerData> shared = context->data.lock();
    if (!play || !shared) return G_SOURCE_REMOVE;
    std::lock_guard lock(shared->mutex);
    handle_play_message(shared->data, play.get(), message);
    return G_SOURCE_CONTINUE;
}

void destroy_watch_context(gpointer user_data) { delete static_cast<WatchContext*>(user_data); }

}  // namespace

struct Player::Release {
    std::mutex mutex;
    std::condition_variable done_changed;
    bool done = false;

    bool wait_for(std::chrono::milliseconds bound) {
        std::unique_lock lock(mutex);
        return done_changed.wait_for(lock, bound, [&] { return done; });
    }
};

namespace {

// What the play object shares with the view; dropped on the main thread once
// the play object is gone, as the widgets that show the sink's paintable live there.
struct Leftovers {
    Ref<GstElement> sink;
    Ref<GstPlayVideoRenderer> renderer;
};

// Stops the play object's pipeline before its last reference goes. The play
// library's own teardown drops its stream information first and stops the
// pipeline only after that: a tag change that a streaming thread reports in
// between is looked up in the information just dropped, and the library
// hands a null stream on and crashes. Its handlers on the pipeline go first,
// so that a start it still had queued cannot report into the teardown either;
// stopped, the pipeline has no streaming thread left in them.
void stop_pipeline(GstPlay* object) {
    auto pipeline = Ref<GstElement>::take(gst_play_get_pipeline(object));
    if (!pipeline) return;
    g_signal_handlers_disconnect_matched(pipeline.get(), G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, object);
    gst_element_set_state(pipeline.get(), GST_STATE_READY);
}

// Stops the pipeline and drops the last reference to the play object on a
// thread of its own: a pipeline whose element never finishes its state change
// would hold the caller (the window, or the quit) for ever, and the play
// object's disposal joins the play library's thread, which waits for the
// pipeline too. Nobody waits for it but who asks (release_and_wait).
std::shared_ptr<Player::Release> release_in_background(GstPlay* object, Leftovers* leftovers) {
    auto release = std::make_shared<Player::Release>();
    std::thread([object, leftovers, release] {
        pthread_setname_np(pthread_self(), "zyr-play-free");
        stop_pipeline(object);
        g_object_unref(object);
        // A source of its own, never g_main_context_invoke: that runs on this
        // thread whenever it can take the context between two of GTK's iterations.
        GSource* drop = g_idle_source_new();
        g_source_set_callback(
            drop, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, leftovers,
            [](gpointer data) { delete static_cast<Leftovers*>(data); });
        g_source_attach(drop, g_main_context_default());
        g_source_unref(drop);
        std::lock_guard lock(release->mutex);
        release->done = true;
        release->done_changed.notify_all();
    }).detach();
    return release;
}

}  // namespace

platform::Result<std::unique_ptr<Player>> Player::create(const PlayerConfig& config, PlayerSender sender) {
    std::unique_ptr<Player> player(new Player());

    auto sink = make_element(paintable_sink_factory);
    if (!sink) return std::move(sink).error();
    player->sink_ = std::move(sink).value();

    GObject* paintable = nullptr;
    g_object_get(player->sink_.get(), "paintable", &paintable, nullptr);
    auto paintable_ref = Ref<GObject>::take(paintable);
    if (paintable_ref) {
        if (has_property(paintable, "force-aspect-ratio")) g_object_set(paintable, "force-aspect-ratio", TRUE, nullptr);
        if (has_property(paintable, "use-scaling-filter")) g_object_set(paintable, "use-scaling-filter", TRUE, nullptr);
    }

    Ref<GstElement> renderer_sink;
    if (paintable_has_gl_context(paintable) && factory_exists("glsinkbin")) {
        ZLOG_DEBUG(log_target, "Use GL rendering for playback view");
        auto bin = make_element("glsinkbin");
        if (!bin) return std::move(bin).error().context("Failed to create player with element to process GL textures");
        g_object_set(bin->get(), "sink", player->sink_.get(), nullptr);
        renderer_sink = std::move(bin).value();
    } else {
        ZLOG_WARN(log_target, "Use software rendering for playback view");
        renderer_sink = player->sink_;
    }

    player->renderer_ = Ref<GstPlayVideoRenderer>::take(
        gst_play_video_overlay_video_renderer_new_with_sink(nullptr, renderer_sink.get()));
    // gst_play_new takes the renderer's reference; the player keeps one of its own.
    player->play_ =
        Ref<GstPlay>::take(gst_play_new(static_cast<GstPlayVideoRenderer*>(g_object_ref(player->renderer_.get()))));

    auto pipeline = Ref<GstElement>::take(gst_play_get_pipeline(player->play_.get()));
    if (auto flags = set_flags_from_text(pipeline.get(), pipeline_flags); !flags) return std::move(flags).error();
    if (config.video_stream_combiner) {
        auto combiner =
            Ref<GstElement>::ref_sink(gst_element_factory_create(config.video_stream_combiner.get(), nullptr));
        if (!combiner)
            return Error(std::string("Failed to create element from factory '") +
                         GST_OBJECT_NAME(config.video_stream_combiner.get()) + "'");
        g_object_set(pipeline.get(), "video-stream-combiner", combiner.get(), nullptr);
    }

    GstStructure* play_config = gst_play_get_config(player->play_.get());
    gst_play_config_set_seek_accurate(play_config, config.accurate_seek);
    gst_play_config_set_position_update_interval(play_config, position_update_interval_ms);
    if (!gst_play_set_config(player->play_.get(), play_config)) return Error("Failed to set player configuration");

    player->data_ = std::make_shared<SharedPlayerData>(std::move(sender));

    // Element errors as they are posted, before the play library sees (or, when
    // the pipeline fails to start, never sees) them; see load_error.h.
    player->pipeline_bus_ = Ref<GstBus>::take(gst_element_get_bus(pipeline.get()));
    gst_bus_enable_sync_message_emission(player->pipeline_bus_.get());
    std::weak_ptr<FirstElementError> element_errors = player->data_->data.element_errors;
    player->element_error_sync_ = platform::gobj::connect(player->pipeline_bus_.get(), "sync-message::error",
                                                          [element_errors](GstBus*, GstMessage* message) {
                                                              if (auto errors = element_errors.lock())
                                                                  if (auto error = element_error_of(message))
                                                                      errors->record(std::move(*error));
                                                          });
    // The play library sets the next URI on its thread once the last load's pipeline stopped.
    player->uri_taken_ =
        platform::gobj::connect(pipeline.get(), "notify::uri", [element_errors](GObject*, GParamSpec*) {
            if (auto errors = element_errors.lock()) errors->uri_taken();
        });

    player->bus_ = Ref<GstBus>::take(gst_play_get_message_bus(player->play_.get()));
    GSource* watch = player->bus_ ? gst_bus_create_watch(player->bus_.get()) : nullptr;
    if (!watch) return Error("Cannot add watcher to player bus");
    g_source_set_callback(watch, G_SOURCE_FUNC(on_bus_message), new WatchContext(player->play_.get(), player->data_),
                          destroy_watch_context);
    // The GTK main thread's context, whichever context is the thread default now.
    if (g_source_attach(watch, g_main_context_default()) == 0) {
        g_source_unref(watch);
        return Error("Cannot add watcher to player bus");
    }
    player->watch_ = watch;

    std::weak_ptr<SharedPlayerData> weak = player->data_;
    player->audio_video_offset_notify_ =
        platform::gobj::connect(player->play_.get(), "notify::audio-video-offset", [weak](GObject* play, GParamSpec*) {
            std::shared_ptr<SharedPlayerData> shared = weak.lock();
            if (!shared) return;
            std::lock_guard lock(shared->mutex);
            shared->data.send(player_message::AudioVideoOffsetChanged{
                gst_play_get_audio_video_offset(reinterpret_cast<GstPlay*>(play))});
        });
    player->subtitle_video_offset_notify_ = platform::gobj::connect(
        player->play_.get(), "notify::subtitle-video-offset", [weak](GObject* play, GParamSpec*) {
            std::shared_ptr<SharedPlayerData> shared = weak.lock();
            if (!shared) return;
            std::lock_guard lock(shared->mutex);
            shared->data.send(player_message::SubtitleVideoOffsetChanged{
                gst_play_get_subtitle_video_offset(reinterpret_cast<GstPlay*>(play))});
        });

    gst_play_set_audio_video_offset(player->play_.get(), config.audio_video_offset);
    gst_play_set_subtitle_video_offset(player->play_.get(), config.subtitle_video_offset);
    return player;
}

Player::~Player() { (void)start_release(); }

std::shared_ptr<Player::Release> Player::start_release() {
    audio_video_offset_notify_.disconnect();
    subtitle_video_offset_notify_.disconnect();
    element_error_sync_.disconnect();
    uri_taken_.disconnect();
    if (pipeline_bus_) gst_bus_disable_sync_message_emission(pipeline_bus_.get());
    if (watch_) {
        g_source_destroy(watch_);
        g_source_unref(std::exchange(watch_, nullptr));
    }
    // Messages still waiting on the bus hold references to the play object,
    // which holds the bus: dropped with them, the play object is disposed (and
    // its pipeline stopped) now instead of never.
    if (bus_) gst_bus_set_flushing(bus_.get(), TRUE);
    // The play object holds the buses as long as it needs them.
    bus_.reset();
    pipeline_bus_.reset();
    if (!play_) return nullptr;
    return release_in_background(play_.release(), new Leftovers{std::move(sink_), std::move(renderer_)});
}

bool Player::release_and_wait(std::unique_ptr<Player> player, std::chrono::milliseconds bound) {
    if (!player) return true;
    std::shared_ptr<Release> release = player->start_release();
    player.reset();
    if (!release || release->wait_for(bound)) return true;
    ZLOG_WARN(log_target,
              "The player's pipeline did not stop within " + std::to_string(bound.count()) + " ms; it is left behind");
    return false;
}

void Player::set_uri(const std::string& uri, LoadId load) {
    ZLOG_DEBUG(log_target, "player set uri " + uri);
    {
        std::lock_guard lock(data_->mutex);
        data_->data.loads_requested.push_back(load);
        data_->data.uris_requested.push_back(uri);
        data_->data.element_errors->requested(load);
    }
    gst_play_set_uri(play_.get(), uri.c_str());
}

void Player::play() { gst_play_play(play_.get()); }

void Player::pause() { gst_play_pause(play_.get()); }

void Player::stop() {
    {
        std::lock_guard lock(data_->mutex);
        confirm_stop(data_->data);
    }
    gst_play_stop(play_.get());
}

void Player::seek(double seconds) { gst_play_seek(play_.get(), seek_target(seconds)); }

void Player::next_frame() {
    ZLOG_TRACE(log_target, "step to next frame");
    auto pipeline = Ref<GstElement>::take(gst_play_get_pipeline(play_.get()));
    gst_element_send_event(pipeline.get(), gst_event_new_step(GST_FORMAT_BUFFERS, 1, 1.0, TRUE, FALSE));
}

void Player::set_volume(double volume) { gst_play_set_volume(play_.get(), volume); }

double Player::rate() const { return gst_play_get_rate(play_.get()); }

void Player::set_rate(double rate) { gst_play_set_rate(play_.get(), rate); }

// Only a change reaches playbin: setting its flags while it switches to the next
// file (as a track chosen during a burst of next/previous does) aborted in 1.22
// with "Attempt to unlock mutex that was not locked", and every track choice
// enables audio again.
void Player::set_audio_track_enabled(bool enabled) {
    if (enabled == audio_enabled_) return;
    audio_enabled_ = enabled;
    gst_play_set_audio_track_enabled(play_.get(), enabled);
}

namespace {
Error no_audio_stream(std::int32_t stream_index) {
    return Error("There is no audio stream with index " + std::to_string(stream_index));
}
}  // namespace

platform::Status audio_stream_exists(GstPlayMediaInfo* info, std::int32_t stream_index) {
    if (!info || stream_index < 0 ||
        static_cast<guint>(stream_index) >= gst_play_media_info_get_number_of_audio_streams(info))
        return no_audio_stream(stream_index);
    return {};
}

platform::Status Player::set_audio_track(std::int32_t stream_index) {
    if (!gst_play_set_audio_track(play_.get(), stream_index)) return no_audio_stream(stream_index);
    return {};
}

void Player::set_audio_video_offset(std::int64_t nanoseconds) {
    gst_play_set_audio_video_offset(play_.get(), nanoseconds);
}

void Player::set_subtitle_video_offset(std::int64_t nanoseconds) {
    gst_play_set_subtitle_video_offset(play_.get(), nanoseconds);
}

void Player::dump_pipeline(const std::string& name) {
    auto pipeline = Ref<GstElement>::take(gst_play_get_pipeline(play_.get()));
    if (!GST_IS_PIPELINE(pipeline.get())) return;
    gst_debug_bin_to_dot_file_with_ts(GST_BIN(pipeline.get()), GST_DEBUG_GRAPH_SHOW_ALL, name.c_str());
}

}  // namespace zyr_player_components::player
