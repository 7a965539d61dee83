// A streaming thread that never returns from the video combiner holds its pad,
// so the stop that starts the next file never ends: the play library's thread
// waits for ever, as it does when GStreamer 1.22's playsink deadlocks relinking
// its pads. For the tests of the wait on a hung engine, in the view and in the window.
#pragma once

#include <gst/gst.h>
#include <gst/play/play.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/gobj/ref.h"
#include "tests/support/main_loop.h"
#include "zyr-player-components/src/player.h"

namespace zyr_player_components::testing {

class CombinerHold {
public:
    // Probes the video combiner of `engine`'s pipeline; nothing is held until hold().
    explicit CombinerHold(const player::Player& engine) {
        auto pipeline = platform::gobj::Ref<GstElement>::take(gst_play_get_pipeline(engine.play_object()));
        GstElement* combiner = nullptr;
        g_object_get(pipeline.get(), "video-stream-combiner", &combiner, nullptr);
        auto owned = platform::gobj::Ref<GstElement>::take(combiner);
        EXPECT_TRUE(owned) << "the engine has no video combiner";
        if (!owned) return;
        auto src = platform::gobj::Ref<GstPad>::take(gst_element_get_static_pad(owned.get(), "src"));
        // The probe keeps the state: the pad, kept by the hung pipeline, outlives the test.
        gst_pad_add_probe(src.get(), GST_PAD_PROBE_TYPE_BUFFER, &State::probe, new std::shared_ptr<State>(state_),
                          [](gpointer data) { delete static_cast<std::shared_ptr<State>*>(data); });
    }
    // Whatever ended the test, the held streaming thread goes on.
    ~CombinerHold() {
        {
            std::lock_guard lock(state_->mutex);
            state_->finished = true;
            state_->stick = false;
            state_->changed.notify_all();
        }
        if (watchdog_.joinable()) watchdog_.join();
        if (heartbeat_) {
            g_source_destroy(heartbeat_);
            g_source_unref(heartbeat_);
        }
    }
    CombinerHold(const CombinerHold&) = delete;
    CombinerHold& operator=(const CombinerHold&) = delete;

    // From now on the next buffer's streaming thread is held for good. Should
    // the main loop stand still for `stall` (a give-up that waits for the hung
    // pipeline, or a call into it from the main thread), the hold ends there, so
    // that the test can say so rather than wait for ever. A main loop that
    // turns, however slowly on a loaded machine, never ends it.
    void arm(std::chrono::seconds stall = std::chrono::seconds(15)) {
        {
            std::lock_guard lock(state_->mutex);
            state_->stick = true;
        }
        if (watchdog_.joinable()) return;
        heartbeat_ = g_timeout_source_new(100);
        g_source_set_callback(
            heartbeat_,
            [](gpointer data) -> gboolean {
                State* self = static_cast<std::shared_ptr<State>*>(data)->get();
                std::lock_guard lock(self->mutex);
                ++self->beats;
                return G_SOURCE_CONTINUE;
            },
            new std::shared_ptr<State>(state_),
            [](gpointer data) { delete static_cast<std::shared_ptr<State>*>(data); });
        g_source_attach(heartbeat_, g_main_context_default());
        watchdog_ = std::thread([state = state_, stall] {
            using Clock = std::chrono::steady_clock;
            std::unique_lock lock(state->mutex);
            std::uint64_t beats = state->beats;
            Clock::time_point still_since = Clock::now();
            while (!state->changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return state->finished; })) {
                if (state->beats != beats) {
                    beats = state->beats;
                    still_since = Clock::now();
                } else if (Clock::now() - still_since >= stall) {
                    state->ended_by_watchdog = true;
                    state->stick = false;
                    state->changed.notify_all();
                    return;
                }
            }
        });
    }
    // Arms the hold and waits until a streaming thread is held; true once it is.
    bool hold(std::chrono::seconds stall = std::chrono::seconds(15)) {
        arm(stall);
        return zyr_test::run_until([&] { return held(); });
    }
    // Whether a streaming thread is held now.
    bool held() const {
        std::lock_guard lock(state_->mutex);
        return state_->stuck && state_->stick;
    }
    // Whether the watchdog, not the test, ended the hold.
    bool ended_by_watchdog() const {
        std::lock_guard lock(state_->mutex);
        return state_->ended_by_watchdog;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool stick = false;
        bool stuck = false;
        bool finished = false;
        bool ended_by_watchdog = false;
        std::uint64_t beats = 0;  // turns of the main loop, counted by the heartbeat

        static GstPadProbeReturn probe(GstPad*, GstPadProbeInfo*, gpointer data) {
            State* self = static_cast<std::shared_ptr<State>*>(data)->get();
            std::unique_lock lock(self->mutex);
            if (!self->stick) return GST_PAD_PROBE_OK;
            self->stuck = true;
            self->changed.wait(lock, [&] { return !self->stick; });
            return GST_PAD_PROBE_OK;
        }
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    GSource* heartbeat_ = nullptr;
    std::thread watchdog_;
};

}  // namespace zyr_player_components::testing
