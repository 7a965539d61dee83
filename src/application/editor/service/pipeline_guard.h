// Owns the rendering pipeline and everything it reads while it runs.
#pragma once

#include <ges/ges.h>
#include <gst/pbutils/pbutils.h>

#include <optional>

#include "platform/gobj/ref.h"
#include "src/application/editor/service/temp_dir.h"

namespace zyr_player::application::editor::service {

// Released last, after the pipeline: the extracted stream files must exist for
// as long as the pipeline may read them. A pipeline still running when the guard
// goes is dumped as "edit_dropped" and stopped.
class PipelineGuard {
public:
    PipelineGuard(platform::gobj::Ref<GESProject> project, platform::gobj::Ref<GESTimeline> timeline,
                  platform::gobj::Ref<GstEncodingProfile> profile, std::optional<TempDir> temp_dir);
    ~PipelineGuard();
    PipelineGuard(const PipelineGuard&) = delete;
    PipelineGuard& operator=(const PipelineGuard&) = delete;

    void set_pipeline(platform::gobj::Ref<GESPipeline> pipeline) { pipeline_ = std::move(pipeline); }

private:
    // Destroyed in reverse: the pipeline first, the directory last.
    std::optional<TempDir> temp_dir_;
    platform::gobj::Ref<GESProject> project_;
    platform::gobj::Ref<GESTimeline> timeline_;
    platform::gobj::Ref<GstEncodingProfile> profile_;
    platform::gobj::Ref<GESPipeline> pipeline_;
};

}  // namespace zyr_player::application::editor::service
