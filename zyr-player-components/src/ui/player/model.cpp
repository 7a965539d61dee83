// The video view's messages: the parent's requests, the view's own events and
// the engine's reports, each with one handler.
#include "zyr-player-components/src/ui/player/model.h"

#include <algorithm>
#include <string>
#include <utility>

#include "platform/component/message_name.h"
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

WhileWaiting while_waiting(const PlayerComponentInput& input, Awaited awaited) {
    using enum WhileWaiting;
    // Meant for the file the engine is asked to start; the file it is asked
    // to stop has no use for them.
    const WhileWaiting for_the_file = awaited == Awaited::Load ? Keep : Drop;
    return std::visit(Overloaded{
                          // The newest file and state are what the user wants once the engine answers.
                          [](const player_input::UpdateUri&) { return Keep; },
                          [](const player_input::ChangeState&) { return Keep; },
                          [&](const player_input::SwitchAudioTrack&) { return for_the_file; },
                          [&](const player_input::Seek&) { return for_the_file; },
                          // A step from the picture shown now, which the answer replaces; sent
                          // to a pipeline whose state change hangs, it waits for the state lock.
                          [](const player_input::NextFrame&) { return Drop; },
                          [](const player_input::SetVolume&) { return Keep; },
                          [](const player_input::SetSpeed&) { return Keep; },
                          // The graph of a pipeline in a state change cannot be had without waiting for it.
                          [](const player_input::DumpPipeline&) { return Drop; },
                          [](const player_input::SetZoomRelative&) { return Forward; },
                          [](const player_input::SetZoom&) { return Forward; },
                          [](const player_input::SetAudioVideoOffset&) { return Keep; },
                          [](const player_input::SetSubtitleVideoOffset&) { return Keep; },
                          [](const player_input::SetOverlayVisible&) { return Forward; },
                          [](const player_input::RequestOverlayRedraw&) { return Forward; },
                          // Replaces the engine waited for, and with it the wait.
                          [](const player_input::ReloadPlayer&) { return Forward; },
                          [](const player_input::PrivateMessage&) { return Forward; },
                          // The quit's word on the engine waited for: it must reach the view while it waits.
                          [](const player_input::GiveUpEngine&) { return Forward; },
                      },
                      input);
}

void PlayerComponentModel::update(PlayerComponentInput message, const Sender& sender) {
    // A failed rebuild after a decoder change need not end playback for the run:
    // the next file the user opens builds the engine once more.
    if (!player_ && reload_failed_ && std::holds_alternative<player_input::UpdateUri>(message)) reload_engine(sender);
    if (!player_) return;
    switch (awaited_ == Awaited::Nothing ? WhileWaiting::Forward : while_waiting(message, awaited_)) {
        case WhileWaiting::Forward: carry_out(std::move(message), sender); break;
        case WhileWaiting::Keep: keep_for_answer(std::move(message)); break;
        case WhileWaiting::Drop:
            ZLOG_DEBUG(kModelTarget, "Drop " + std::string(platform::component::message_name(message)) +
                                         ": the player has not answered for '" + uri_ + "'");
            break;
    }
    report_awaited(sender);
}

void PlayerComponentModel::carry_out(PlayerComponentInput message, const Sender& sender) {
    std::visit(Overloaded{
                   [&](player_input::UpdateUri& m) { start_load(std::move(m.uri)); },
                   [&](player_input::ChangeState& m) {
                       if (m.state == PlaybackState::Buffering)
                           platform::fatal("Cannot explicitly change playback state to buffering");
                       if (m.state == PlaybackState::Error)
                           platform::fatal("Cannot explicitly change playback state to error");
                       request_state(m.state, sender);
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
                   [&](player_input::ReloadPlayer&) {
                       // The engine waited for goes: what was asked meanwhile goes to the new one.
                       end_wait();
                       reload_engine(sender);
                       carry_out_kept(sender);
                   },
                   [&](player_input::GiveUpEngine&) { engine_given_up_ = true; },
                   [&](player_input::PrivateMessage& m) { handle_private(std::move(m.message), sender); },
               },
               message);
}

void PlayerComponentModel::start_load(std::string uri) {
    ++load_;
    media_info_.reset();
    pending_track_.reset();
    const bool running =
        state_ == PlaybackState::Paused || state_ == PlaybackState::Playing || state_ == PlaybackState::Buffering;
    stop_before_ = running && !engine_unused_ ? std::optional<std::string>(uri_) : std::nullopt;
    uri_ = std::move(uri);
    load_answered_ = false;
    engine_unused_ = false;
    player_->set_uri(uri_, load_);
}

void PlayerComponentModel::request_state(PlaybackState state, const Sender& sender) {
    switch (state) {
        case PlaybackState::Stopped:
            pause_requested_ = true;
            pending_track_.reset();
            // An engine built after a hung one has loaded nothing and
            // would report no stop: the stop is done already.
            if (engine_unused_ && state_ != PlaybackState::Stopped) {
                const std::optional<PlaybackState> old_state = state_;
                state_ = PlaybackState::Stopped;
                sender.output(player_output::StateChanged{old_state, PlaybackState::Stopped});
                break;
            }
            player_->stop();
            // Stopped or failed, the engine confirms the stop at once; a
            // pipeline that runs must stop first, and may never do so.
            if (state_ == PlaybackState::Paused || state_ == PlaybackState::Playing ||
                state_ == PlaybackState::Buffering)
                await(Awaited::Stop, sender);
            break;
        case PlaybackState::Paused:
            pause_requested_ = true;
            if (!load_answered_) await(Awaited::Load, sender);
            player_->pause();
            break;
        case PlaybackState::Playing:
            pause_requested_ = false;
            if (!load_answered_) await(Awaited::Load, sender);
            player_->play();
            break;
        case PlaybackState::Buffering:
        case PlaybackState::Error: break;
    }
}

void PlayerComponentModel::await(Awaited what, const Sender& sender) {
    end_wait();
    awaited_ = what;
    wait_timer_ = g_timeout_source_new(static_cast<guint>(load_bound_.count()));
    struct Tick {
        Sender sender;
        std::uint64_t wait;
    };
    g_source_set_callback(
        wait_timer_,
        [](gpointer data) {
            auto* tick = static_cast<Tick*>(data);
            tick->sender.input(player_input::PrivateMessage{player_private::EngineUnanswered{tick->wait}});
            return G_SOURCE_REMOVE;
        },
        new Tick{sender, ++wait_}, [](gpointer data) { delete static_cast<Tick*>(data); });
    g_source_attach(wait_timer_, g_main_context_default());
}

void PlayerComponentModel::end_wait() {
    awaited_ = Awaited::Nothing;
    if (!wait_timer_) return;
    g_source_destroy(wait_timer_);
    g_source_unref(std::exchange(wait_timer_, nullptr));
}

namespace {

bool asks_stop(const PlayerComponentInput& input) {
    const auto* change = std::get_if<player_input::ChangeState>(&input);
    return change && change->state == PlaybackState::Stopped;
}

// Requests that belong to the file the engine was asked for.
bool for_the_file(const PlayerComponentInput& input) {
    return std::holds_alternative<player_input::Seek>(input) ||
           std::holds_alternative<player_input::SwitchAudioTrack>(input);
}

}  // namespace

// The newest request of a kind replaces an older one. A new file outdates the
// state and what was asked for the file before it; a stop outdates the file.
void PlayerComponentModel::keep_for_answer(PlayerComponentInput message) {
    const bool new_file = std::holds_alternative<player_input::UpdateUri>(message);
    const bool stop = asks_stop(message);
    std::erase_if(kept_, [&](const PlayerComponentInput& kept) {
        return kept.index() == message.index() || ((new_file || stop) && for_the_file(kept)) ||
               (new_file && std::holds_alternative<player_input::ChangeState>(kept)) ||
               (stop && std::holds_alternative<player_input::UpdateUri>(kept));
    });
    kept_.push_back(std::move(message));
}

bool PlayerComponentModel::kept_file() const {
    return std::ranges::any_of(kept_,
                               [](const auto& kept) { return std::holds_alternative<player_input::UpdateUri>(kept); });
}

std::optional<PlaybackState> PlayerComponentModel::kept_state() const {
    for (const auto& kept : kept_)
        if (const auto* change = std::get_if<player_input::ChangeState>(&kept)) return change->state;
    return std::nullopt;
}

// The engine answered, or was replaced: what was asked meanwhile goes to it
// now, in the order asked. Should one of them begin a new wait, the rest is
// kept for that one's answer.
void PlayerComponentModel::carry_out_kept(const Sender& sender) {
    if (kept_.empty() || awaited_ != Awaited::Nothing || !player_) return;
    for (PlayerComponentInput& kept : std::exchange(kept_, {})) update(std::move(kept), sender);
}

void PlayerComponentModel::report_awaited(const Sender& sender) {
    if (awaited_ == reported_awaited_) return;
    reported_awaited_ = awaited_;
    sender.output(player_output::Awaiting{awaited_});
}

// The engine's thread is lost in GStreamer: the file it hangs on is reported
// as one that cannot be played (or stopped), so the window leaves its switch
// and shows why, and a new engine takes what was asked meanwhile (the old one
// is left behind when it does not stop). A file asked while another played is
// started by a stop of that one, and as long as the engine has reported
// neither that stop nor anything of the new file, it is that stop that hangs.
void PlayerComponentModel::give_up(const Sender& sender) {
    const Awaited awaited = awaited_;
    const bool stop_before = awaited == Awaited::Load && stop_before_;
    const std::string hung_uri = stop_before ? *stop_before_ : uri_;
    end_wait();
    const std::string seconds = std::to_string(load_bound_.count() / 1000);
    const std::string location = zyr_player_components::player::displayed_location(hung_uri);
    ZLOG_WARN(kModelTarget, "The player gave no answer for '" + hung_uri + "' within " + seconds + " s; it is rebuilt");
    const platform::Error error = awaited == Awaited::Stop || stop_before
                                      ? platform::Error("GStreamer did not stop it within " + seconds + " s")
                                            .context("Cannot stop '" + location + "'")
                                      : platform::Error("GStreamer did not start it within " + seconds + " s")
                                            .context("Cannot play '" + location + "'");
    // The file asked was never reached: unless the user has moved on, it
    // starts on the new engine as it was asked.
    if (stop_before && !kept_file() && kept_state() != PlaybackState::Stopped) {
        if (!kept_state())
            kept_.insert(kept_.begin(),
                         player_input::ChangeState{pause_requested_ ? PlaybackState::Paused : PlaybackState::Playing});
        kept_.insert(kept_.begin(), player_input::UpdateUri{uri_});
    }
    // The user's last word decides: another file plays on the new engine; after
    // a stop the window ends stopped, and the error page says why the file never
    // played (a stop leaves it up).
    const bool file_asked = kept_file();
    const bool stop_asked = !file_asked && (awaited == Awaited::Stop || kept_state() == PlaybackState::Stopped);
    // A play or pause, a seek or a track asked without a new file was meant for the file given up.
    if (!file_asked)
        std::erase_if(kept_, [](const PlayerComponentInput& kept) {
            return for_the_file(kept) || std::holds_alternative<player_input::ChangeState>(kept);
        });
    load_answered_ = true;
    const std::optional<PlaybackState> old_state = state_;
    state_ = stop_asked ? PlaybackState::Stopped : PlaybackState::Error;
    seeking_ = false;
    sender.output(player_output::StateChanged{old_state, state_});
    sender.output(player_output::Error{error});
    reload_engine(sender);
    engine_unused_ = true;
    // Without an engine nothing asked waits for one: the next file asked builds it again.
    if (!player_) kept_.clear();
    carry_out_kept(sender);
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
                   [&](player_private::EngineUnanswered& m) {
                       if (m.wait == wait_ && awaited_ != Awaited::Nothing) give_up(sender);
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
            [&](pm::PositionUpdated& m) {
                // Until the new file starts, a position can only be the last file's.
                if (awaited_ == Awaited::Load) return;
                sender.output(player_output::PositionUpdated{m.seconds});
            },
            [&](pm::DurationChanged& m) { sender.output(player_output::DurationChanged{m.seconds}); },
            [&](pm::SeekDone&) {
                seeking_ = false;
                sender.output(player_output::SeekDone{});
            },
            [&](pm::EndOfStream& m) { sender.output(player_output::EndOfStream{std::move(m.uri)}); },
            [&](pm::StateChanged& m) {
                // Only a started file answers its load (see load_answered_).
                // Paused is enough for a pause. A stop kept for the answer (a quit just after a file
                // was handed on) goes at the load's first word, Buffering included, rather than
                // once the file plays behind it; should the load hang, the stop is what is given up.
                const std::optional<PlaybackState> kept = kept_state();
                const bool stop_wanted = kept == PlaybackState::Stopped;
                const bool started = m.load == load_ && (m.new_state == PlaybackState::Playing ||
                                                         (m.new_state == PlaybackState::Paused && pause_requested_) ||
                                                         (stop_wanted && m.new_state != PlaybackState::Stopped));
                if (started) load_answered_ = true;
                // The file before has stopped, or the engine has gone on to this load.
                if (m.load == load_ || m.new_state == PlaybackState::Stopped) stop_before_.reset();
                const bool answered = (awaited_ == Awaited::Load && started) ||
                                      (awaited_ == Awaited::Stop && m.new_state == PlaybackState::Stopped);
                // The window hears that the wait is over before the state that ends it, so that
                // what it enables for that state is not still held back by the wait.
                if (answered) {
                    end_wait();
                    report_awaited(sender);
                }
                // A new engine starts without a state; the window goes on from the view's last one
                // (the error page of the file given up, say).
                const std::optional<PlaybackState> old_state =
                    m.old_state || !engine_replaced_ ? m.old_state : std::optional<PlaybackState>(state_);
                state_ = m.new_state;
                if (m.new_state == PlaybackState::Stopped || m.new_state == PlaybackState::Error) seeking_ = false;
                // Running again: the track chosen meanwhile is safe to switch to now.
                if (m.new_state == PlaybackState::Playing && !pause_requested_ && pending_track_)
                    switch_audio_track(*std::exchange(pending_track_, std::nullopt), sender);
                sender.input(player_input::RequestOverlayRedraw{});
                sender.output(player_output::StateChanged{old_state, m.new_state});
                carry_out_kept(sender);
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
                    stop_before_.reset();
                }
                const Awaited awaited = awaited_;
                if ((awaited == Awaited::Load && m.load == load_) || awaited == Awaited::Stop) {
                    end_wait();
                    report_awaited(sender);
                }
                sender.output(player_output::Error{std::move(m.error)});
                // The play library reports no stop after an error: the engine confirms it.
                if (awaited == Awaited::Stop && !kept_file() && !kept_state())
                    keep_for_answer(player_input::ChangeState{PlaybackState::Stopped});
                carry_out_kept(sender);
            },
        },
        message);
    report_awaited(sender);
}

}  // namespace zyr_player_components::ui::player
