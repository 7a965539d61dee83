// The GES timeline of a render: one clip per stream and file, each file's clips
// after the previous file's, streams carried on from file to file on one layer.
#pragma once

#include <ges/ges.h>

#include <cstdint>
#include <vector>

#include "platform/error/error.h"
#include "platform/gobj/ref.h"
#include "src/application/editor/service/types.h"

namespace zyr_player::application::editor::service::timeline {

// Rounded half away from zero and limited to 32 bits; not a number gives 0.
std::int32_t to_i32(double v);

// `start` is the cut's start within the first file, `end` its end within the
// last (clock times). The video track is restricted to the crop's size at 30
// frames a second; each video clip is placed by its stream's geometry with the
// crop's top-left corner as the origin. An audio track exists only when some
// file has audio.
platform::Result<platform::gobj::Ref<GESTimeline>> build_timeline(GESProject* project, GstClockTime start,
                                                                  GstClockTime end, const Rectangle& crop,
                                                                  const std::vector<EditorFile>& files);

}  // namespace zyr_player::application::editor::service::timeline
