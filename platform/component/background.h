// The background runtime that runs component commands off the main thread.
//
// One worker thread ("zyr_component") takes short jobs in order; a pool of up
// to 512 threads ("zyr_blocking") takes work that may block (file I/O, media
// discovery, waiting on a pipeline). Both start on their first use and live
// until the process ends. Results never come back through here: a job sends
// them as command messages into its component's mailbox.
#pragma once

#include <functional>

namespace platform::component::background {

// Runs `job` on the worker thread, after the jobs queued before it.
void spawn(std::function<void()> job);

// Runs `job` on a thread of the blocking pool, at once when a thread is free
// (a new one is started while fewer than 512 exist), otherwise queued.
void spawn_blocking(std::function<void()> job);

// The pool's upper bound of threads.
inline constexpr int max_blocking_threads = 512;

}  // namespace platform::component::background
