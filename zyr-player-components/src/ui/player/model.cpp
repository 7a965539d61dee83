// The video view's messages: the parent's requests, the view's own events and
// the engine's reports, each with one handler.
#include "zyr-player-components/src/ui/player/model.h"

#include <string>
#include <utility>

#include "platform/component/overloaded.h"
#include "platform/display/display.h"
#include "platform/fatal/fatal.h"
#include "platform/log/log.h"
#include "zyr-player-components/src/player/load_error.h"
#include "zyr-player-components/src/ui/player/log_targets.h"

namespace zyr_player_components::ui::player {

namespace {

using platform::component::Overloaded;
using platform::display::number;

}  // namespace

void PlayerComponentModel::update(PlayerComponentInput message, const Sender& sender) {
    // A failed rebuild after a decoder change need not end playback for the run:
    // the next file the user opens builds the engine once more.
    if (!player_ && reload_failed_ && std::holds_alternative<player_input::UpdateUri>(message)) reload_engine(sender);
    if (!player_) return;
    std::visit(Overloaded{
                   [&](player_input::UpdateUri& m) {
                       ++load_;
                       media_info_.reset();
                       pending_track_.reset();
                       uri_ = m.uri;
                       load_answered_ = false;
                       engine_unused_ = false;
                       unwatch_load();
                       player_->set_uri(m.uri, load_);
                   },
                   [&](player_input::ChangeState& m) {
                       switch (m.state) {
                           case PlaybackState::Stopped:
                               pause_requested_ = true;
                               pending_track_.reset();
                               unwatch_load();
                               // An engine built after a hung one has loaded nothing and
                               // would report no stop: the stop is done already.
                               if (engine_unused_ && state_ != PlaybackState::Stopped) {
                                   const std::optional<PlaybackState> old_state = state_;
                                   state_ = PlaybackState::Stopped;
                                   sender.output(player_output::StateChanged{old_state, PlaybackState::Stopped});
                                   break;
                               }
                               player_->stop();
                               break;
                           case PlaybackState::Paused:
                               pause_requested_ = true;
                               if (!load_answered_) watch_load(sender);
                               player_->pause();
                               break;
                           case PlaybackState::Playing:
                               pause_requested_ = false;
                               if (!load_answered_) watch_load(sender);
                               player_->play();
                               break;
                           case PlaybackState::Buffering:
                               platform::fatal("Cannot explicitly change playback state to buffering");
                           case PlaybackState::Error:
                               platform::fatal("Cannot explicitly change playback state to error");
                       }
                   },
                   [&](player_input::SwitchAudioTrack& m) {
                       // A stream is chosen from the streams of a load the player has reported; before that
                       // (the same file opened again, say) it belongs to an earlier load.
                       if (m.load && (*m.load != load_ || !media_info_)) {
                           ZLOG_DEBUG(kModelTarget, "Drop audio track switch for load " + std::to_string(*m.load) +
                                                        ": the player holds load " + std::to_string(load_));
                           return;
                       }
                       if (m.track.kind == AudioTrack::Kind::Stream && media_info_) {
                           if (auto exists = zyr_player_components::player::audio_stream_exists(media_info_.get(),
                                                                                                m.track.stream);
                               !exists) {
                               sender.output(
                                   player_output::Error{std::move(exists).error().context("Cannot set audio stream")});
                               return;
                           }
                       }
                       if (state_ == PlaybackState::Playing && !pause_requested_) {
                           switch_audio_track(m.track, sender);
                       } else {
                           ZLOG_DEBUG(kModelTarget, "Keep the audio track until playback runs");
                           pending_track_ = m.track;
                       }
                   },
                   [&](player_input::Seek& m) {
                       seeking_ = true;
                       player_->seek(m.seconds);
                   },
                   [&](player_input::NextFrame&) { player_->next_frame(); },
                   [&](player_input::SetVolume& m) { player_->set_volume(m.volume); },
                   [&](player_input::SetSpeed& m) {
                       const double old_rate = player_->rate();
                       player_->set_rate(m.speed);
                       if (old_rate != m.speed) sender.output(player_output::SpeedChanged{m.speed});
                   },
                   [&](player_input::DumpPipeline& m) { player_->dump_pipeline(m.name); },
                   [&](player_input::SetZoomRelative& m) {
                       ZLOG_TRACE(kWidgetTarget, "New zoom: " + number(m.amount));
                       double current = 0.0;
                       {
                           std::lock_guard lock(view_data_->mutex);
                           current = view_data_->data.zoom;
                       }
                       // Before the first zoom the picture is shown fitted: count from 1.0.
                       apply_zoom((current > 0.0 ? current : 1.0) + m.amount);
                       queue_overlay_redraw();
                   },
                   [&](player_input::SetZoom& m) {
                       apply_zoom(m.zoom);
                       queue_overlay_redraw();
                   },
                   [&](player_input::SetAudioVideoOffset& m) {
                       config_.audio_video_offset = m.offset;
                       player_->set_audio_video_offset(m.offset);
                   },
                   [&](player_input::SetSubtitleVideoOffset& m) {
                       config_.subtitle_video_offset = m.offset;
                       player_->set_subtitle_video_offset(m.offset);
                   },
                   [&](player_input::SetOverlayVisible& m) {
                       overlay_visible_ = m.visible;
                       queue_overlay_redraw();
                   },
                   [&](player_input::RequestOverlayRedraw&) { queue_overlay_redraw(); },
                   [&](player_input::ReloadPlayer&) { reload_engine(sender); },
                   [&](player_input::PrivateMessage& m) { handle_private(std::move(m.message), sender); },
               },
               message);
}

void PlayerComponentModel::watch_load(const Sender& sender) {
    unwatch_load();
    load_timer_ = g_timeout_source_new(static_cast<guint>(load_bound_.count()));
    struct Tick {
        Sender sender;
        LoadId load;
    };
    g_source_set_callback(
        load_timer_,
        [](gpointer data) {
            auto* tick = static_cast<Tick*>(data);
            tick->sender.input(player_input::PrivateMessage{player_private::LoadUnanswered{tick->load}});
            return G_SOURCE_REMOVE;
        },
        new Tick{sender, load_}, [](gpointer data) { delete static_cast<Tick*>(data); });
    g_source_attach(load_timer_, g_main_context_default());
}

void PlayerComponentModel::unwatch_load() {
    if (!load_timer_) return;
    g_source_destroy(load_timer_);
    g_source_unref(std::exchange(load_timer_, nullptr));
}

// The engine's thread is lost in GStreamer: the file is reported as one that
// cannot be played, so the window leaves its switch and shows why, and a new
// engine takes the next file (the old one is left behind when it does not stop).
void PlayerComponentModel::give_up_load(const Sender& sender) {
    unwatch_load();
    const std::string seconds = std::to_string(load_bound_.count() / 1000);
    ZLOG_WARN(kModelTarget, "The player gave no state for '" + uri_ + "' within " + seconds + " s; it is rebuilt");
    const std::optional<PlaybackState> old_state = state_;
    state_ = PlaybackState::Error;
    sender.output(player_output::StateChanged{old_state, PlaybackState::Error});
    sender.output(player_output::Error{
        platform::Error("GStreamer did not start it within " + seconds + " s")
            .context("Cannot play '" + zyr_player_components::player::displayed_location(uri_) + "'")});
    reload_engine(sender);
    engine_unused_ = true;
}

void PlayerComponentModel::switch_audio_track(const AudioTrack& track, const Sender& sender) {
    switch (track.kind) {
        case AudioTrack::Kind::Enable: player_->set_audio_track_enabled(true); break;
        case AudioTrack::Kind::Disable: player_->set_audio_track_enabled(false); break;
        case AudioTrack::Kind::Stream: {
            player_->set_audio_track_enabled(true);
            if (auto selected = player_->set_audio_track(track.stream); !selected)
                sender.output(player_output::Error{std::move(selected).error().context("Cannot set audio stream")});
            break;
        }
    }
}

void PlayerComponentModel::handle_private(PlayerComponentPrivateMessage message, const Sender& sender) {
    double zoom = 0.0;
    {
        std::lock_guard lock(view_data_->mutex);
        zoom = view_data_->data.zoom;
    }
    std::visit(Overloaded{
                   [&](player_private::DragBegin&) {
                       drag_offset_ = std::make_pair(0.0, 0.0);
                       if (zoom > 1.0) {
                           std::lock_guard lock(view_data_->mutex);
                           set_cursor(view_data_->data, "grabbing");
                       }
                   },
                   [&](player_private::DragUpdate& m) {
                       if (!drag_offset_) return;
                       GtkAdjustment* h = gtk_scrolled_window_get_hadjustment(scrolled_.get());
                       GtkAdjustment* v = gtk_scrolled_window_get_vadjustment(scrolled_.get());
                       gtk_adjustment_set_value(h, gtk_adjustment_get_value(h) + (drag_offset_->first - m.x));
                       gtk_adjustment_set_value(v, gtk_adjustment_get_value(v) + (drag_offset_->second - m.y));
                       drag_offset_ = std::make_pair(m.x, m.y);
                   },
                   [&](player_private::DragEnd&) {
                       drag_offset_.reset();
                       if (gtk_widget_get_cursor(GTK_WIDGET(picture_.get()))) {
                           std::lock_guard lock(view_data_->mutex);
                           set_cursor(view_data_->data, zoom > 1.0 ? std::optional<std::string>("grab") : std::nullopt);
                       }
                   },
                   [&](player_private::MotionDetected& m) { pointer_ = std::make_pair(m.x, m.y); },
                   [&](player_private::ViewResized&) { reapply_geometry(); },
                   [&](player_private::LoadUnanswered& m) {
                       if (m.load == load_ && load_timer_) give_up_load(sender);
                   },
               },
               message);
}

void PlayerComponentModel::update_cmd(PlayerMessage message, const Sender& sender) {
    namespace pm = zyr_player_components::player::player_message;
    std::visit(
        Overloaded{
            [&](pm::MediaInfoUpdated& m) {
                if (m.info && m.load == load_) media_info_ = m.info;
                sender.output(player_output::MediaInfoUpdated{std::move(m.info), m.load});
            },
            [&](pm::PositionUpdated& m) { sender.output(player_output::PositionUpdated{m.seconds}); },
            [&](pm::DurationChanged& m) { sender.output(player_output::DurationChanged{m.seconds}); },
            [&](pm::SeekDone&) {
                seeking_ = false;
                sender.output(player_output::SeekDone{});
            },
            [&](pm::EndOfStream& m) { sender.output(player_output::EndOfStream{std::move(m.uri)}); },
            [&](pm::StateChanged& m) {
                if (m.load == load_) {
                    load_answered_ = true;
                    unwatch_load();
                }
                state_ = m.new_state;
                if (m.new_state == PlaybackState::Stopped || m.new_state == PlaybackState::Error) seeking_ = false;
                // Running again: the track chosen meanwhile is safe to switch to now.
                if (m.new_state == PlaybackState::Playing && !pause_requested_ && pending_track_)
                    switch_audio_track(*std::exchange(pending_track_, std::nullopt), sender);
                sender.input(player_input::RequestOverlayRedraw{});
                sender.output(player_output::StateChanged{m.old_state, m.new_state});
            },
            [&](pm::VideoDimensionsChanged& m) {
                if (m.width == 0 || m.height == 0) return;
                std::lock_guard lock(view_data_->mutex);
                const std::optional<GstVideoRectangle> dimensions = GstVideoRectangle{0, 0, m.width, m.height};
                if (same_rect(view_data_->data.video_dimensions, dimensions)) return;
                view_data_->data.video_dimensions = dimensions;
                ZLOG_DEBUG(kWidgetTarget,
                           "video dimensions changed: " + std::to_string(m.width) + "x" + std::to_string(m.height));
                // Every new video starts fitted.
                sender.input(player_input::SetZoom{std::nullopt});
            },
            [&](pm::VolumeChanged& m) { sender.output(player_output::VolumeChanged{m.volume}); },
            [&](pm::AudioVideoOffsetChanged& m) { sender.output(player_output::AudioVideoOffsetChanged{m.offset}); },
            [&](pm::SubtitleVideoOffsetChanged& m) {
                sender.output(player_output::SubtitleVideoOffsetChanged{m.offset});
            },
            [&](pm::Warning& m) { sender.output(player_output::Warning{std::move(m.error)}); },
            [&](pm::Error& m) {
                // An earlier load's error, come after the next load was asked, is no answer to it.
                if (m.load == load_) {
                    load_answered_ = true;
                    unwatch_load();
                }
                sender.output(player_output::Error{std::move(m.error)});
            },
        },
        message);
}

}  // namespace zyr_player_components::ui::player
