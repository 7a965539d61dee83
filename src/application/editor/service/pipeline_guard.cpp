#include "src/application/editor/service/pipeline_guard.h"

#include <string>

#include "platform/log/log.h"
#include "src/application/editor/service/gst_text.h"
#include "src/application/editor/service/job.h"

namespace zyr_player::application::editor::service {

PipelineGuard::PipelineGuard(platform::gobj::Ref<GESProject> project, platform::gobj::Ref<GESTimeline> timeline,
                             platform::gobj::Ref<GstEncodingProfile> profile, std::optional<TempDir> temp_dir)
    : temp_dir_(std::move(temp_dir)),
      project_(std::move(project)),
      timeline_(std::move(timeline)),
      profile_(std::move(profile)) {}

PipelineGuard::~PipelineGuard() {
    if (pipeline_) {
        auto* element = GST_ELEMENT(pipeline_.get());
        GstState state = GST_STATE_VOID_PENDING;
        gst_element_get_state(element, &state, nullptr, GST_CLOCK_TIME_NONE);
        if (state != GST_STATE_NULL) {
            dump_graph(element, "edit_dropped");
            if (gst_element_set_state(element, GST_STATE_NULL) == GST_STATE_CHANGE_FAILURE)
                ZLOG_WARN(kServiceTarget, std::string("Cannot set pipeline state to ") + state_name(GST_STATE_NULL));
        }
    }
    project_.reset();
    timeline_.reset();
    profile_.reset();
    pipeline_.reset();
    if (temp_dir_) (void)temp_dir_->close();
}

}  // namespace zyr_player::application::editor::service
