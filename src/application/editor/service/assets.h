// Loading the GES asset of every media file a job renders from, one at a time
// on the main loop, so the main thread never waits for one.
#pragma once

#include "src/application/editor/service/job.h"

namespace zyr_player::application::editor::service::assets {

// Queues the first step on the default main context and returns. `progress`
// runs (1, n)...(n, n) over the distinct URIs, `done` once with the assets or
// the first failed request's error. A job gone or cancelled ends the steps
// without a report: a request that fails because it was cancelled is no error
// for anyone to see.
void query_assets(WeakJob job, ProgressCallback progress, AssetsDone done);

}  // namespace zyr_player::application::editor::service::assets
