/*
 * Stops pipelines on a thread of their own with a bounded wait, and frees a rendering pipeline's
 * resources in an order that depends on whether it stopped. stop_within shares a Stop record
 * between the waiting caller and the stopping thread through a shared_ptr, so a thread that
 * finishes after the caller gave up still writes into live memory. PipelineGuard::stop records a
 * Hung or Refused result in left_behind_. After that, neither stop nor the destructor tries again,
 * and the destructor keeps every reference and the output descriptor instead of releasing them.
 */
#include "src/application/editor/service/pipeline_guard.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/fatal/fatal.h"
#include "platform/log/log.h"
#include "src/application/editor/service/gst_text.h"
#include "src/application/editor/service/job.h"

namespace zyr_player::application::editor::service {

using platform::gobj::Ref;

StopResult stop_within(GstElement* pipeline, std::chrono::milliseconds bound) {
    struct Stop {
        std::mutex mutex;
        std::condition_variable ended;
        std::optional<GstStateChangeReturn> result;
    };
    auto stop = std::make_shared<Stop>();
    // The thread takes its own reference, so the pipeline stays alive while it changes state even
    // after the caller's wait runs out.
    std::thread([pipeline = Ref<GstElement>::ref(pipeline), stop] {
        platform::set_current_thread_name("zyr_stop");
        const GstStateChangeReturn result = gst_element_set_state(pipeline.get(), GST_STATE_NULL);
        std::lock_guard lock(stop->mutex);
        stop->result = result;
        stop->ended.notify_all();
    }).detach();
    std::unique_lock lock(stop->mutex);
    // The predicate also covers a result stored before the wait began, and spurious wakeups.
    if (!stop->ended.wait_for(lock, bound, [&] { return stop->result.has_value(); })) {
        ZLOG_WARN(kServiceTarget, std::string("The pipeline ") + GST_OBJECT_NAME(pipeline) + " did not stop within " +
                                      std::to_string(bound.count()) + " ms; it is left behind");
        return StopResult::Hung;
    }
    // An async or no-preroll return counts as Stopped; only GST_STATE_CHANGE_FAILURE is Refused.
    return *stop->result == GST_STATE_CHANGE_FAILURE ? StopResult::Refused : StopResult::Stopped;
}

PipelineGuard::PipelineGuard(platform::gobj::Ref<GESProject> project, platform::gobj::Ref<GESTimeline> timeline,
                             platform::gobj::Ref<GstEncodingProfile> profile, std::optional<TempDir> temp_dir,
                             OutputFile output)
    : output_(std::move(output)),
      temp_dir_(std::move(temp_dir)),
      project_(std::move(project)),
      timeline_(std::move(timeline)),
      profile_(std::move(profile)) {}

StopResult PipelineGuard::stop() {
    // With no pipeline set yet there is nothing to stop. A pipeline left behind is not tried again
    // and answers Hung, even when its stop was refused.
    if (!pipeline_ || left_behind_) return left_behind_ ? StopResult::Hung : StopResult::Stopped;
    const StopResult result = stop_within(pipeline_.get());
    left_behind_ = result != StopResult::Stopped;
    return result;
}

PipelineGuard::~PipelineGuard() {
    if (pipeline_ && !left_behind_) {
        auto* element = pipeline_.get();
        // Without waiting: a change under way may be one that never ends.
        GstState state = GST_STATE_VOID_PENDING;
        GstState pending = GST_STATE_VOID_PENDING;
        // A timeout of 0 reads the current and pending states without blocking.
        gst_element_get_state(element, &state, &pending, 0);
        // Only a pipeline away from NULL, or with a change pending, is dumped and stopped.
        if (state != GST_STATE_NULL || pending != GST_STATE_VOID_PENDING) {
            dump_graph(element, "edit_dropped");
            if (stop() == StopResult::Refused)
                ZLOG_WARN(kServiceTarget, std::string("Cannot set pipeline state to ") + state_name(GST_STATE_NULL));
        }
    }
    if (left_behind_) {
        // Still in use by the pipeline that did not stop: never released.
        output_.leave_to_pipeline();
        (void)project_.release();
        (void)timeline_.release();
        (void)profile_.release();
        (void)pipeline_.release();
    }
    // These do nothing after the releases above; otherwise they drop the guard's references.
    project_.reset();
    timeline_.reset();
    profile_.reset();
    pipeline_.reset();
    // The temporary directory goes after the references. The output member is destroyed after this
    // body and removes a file that was never published.
    if (temp_dir_) (void)temp_dir_->close();
}

}  // namespace zyr_player::application::editor::service
