// Watching one file for changes through the kernel's notifications (GIO's
// file monitor), with the events of a busy period handed over as one batch.
//
// All watchers share one background thread, which runs their monitors and
// calls their handlers. A handler must not block on the main thread.
// Starting and dropping a watcher only queue work for that thread and never
// wait for it, so a list of thousands of files can watch them all at once.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "platform/error/error.h"

namespace platform::file_watcher {

enum class EventKind { Changed, ChangesDone, Created, Deleted, AttributeChanged, Moved };

struct Event {
    std::filesystem::path path;
    EventKind kind;
};

// A batch of events in arrival order, or a failure of the watch itself.
using Handler = std::function<void(Result<std::vector<Event>>)>;

class DebouncedWatcher {
public:
    // Watches `path` (not recursively). A batch is handed to `handler` once the
    // file has been quiet for `debounce`, or at the latest four debounce times
    // after its first event, so a file written for a long while still reports.
    // A change made after this returns is reported even when it comes before the
    // watch thread has set up the monitor. Fails when the path does not exist; a
    // path that cannot be monitored is reported to `handler` as a failure.
    static Result<std::unique_ptr<DebouncedWatcher>> watch(const std::filesystem::path& path,
                                                           std::chrono::milliseconds debounce, Handler handler);
    // Stops watching; once it returns, the handler is not called any more. Waits
    // only for a call of the handler already under way.
    ~DebouncedWatcher();
    DebouncedWatcher(const DebouncedWatcher&) = delete;
    DebouncedWatcher& operator=(const DebouncedWatcher&) = delete;

    const std::filesystem::path& path() const;

    struct State;

private:
    explicit DebouncedWatcher(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

}  // namespace platform::file_watcher
