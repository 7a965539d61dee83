// The crop of a render job, checked before any work starts.
#pragma once

#include <vector>

#include "platform/error/error.h"
#include "src/application/editor/rectangle.h"
#include "src/application/editor/service/types.h"

namespace zyr_player::application::editor::service {

// The smallest rectangle holding every stream of every file, or none when no
// file places a stream.
std::optional<Rectangle> canvas_of(const std::vector<EditorFile>& files);

// The crop in whole pixels with an even width and height (4:2:0 encoders refuse
// odd sizes; an odd size loses its last column or row). Refused: a crop that is
// not finite, one narrower or lower than 2 pixels, and one that does not overlap
// the canvas of `files`.
platform::Result<Rectangle> checked_crop(const Rectangle& crop, const std::vector<EditorFile>& files);

}  // namespace zyr_player::application::editor::service
