// Waiting for a spawned child without blocking for ever: until it ends, a time
// limit passes or a GCancellable fires; and ending its process group.
#pragma once

#include <gio/gio.h>
#include <glib.h>

#include <chrono>
#include <optional>

namespace zyr_investigator::child_wait {

// Watches one child spawned with G_SPAWN_DO_NOT_REAP_CHILD and reaps it when it
// ends. The waits run a main context of their own, so they work on any thread
// and never dispatch the caller's sources.
class ChildWait {
public:
    explicit ChildWait(GPid pid);
    ~ChildWait();
    ChildWait(const ChildWait&) = delete;
    ChildWait& operator=(const ChildWait&) = delete;

    // Waits until the child has ended (true), or `limit` has passed or
    // `cancellable` (may be null) is cancelled (false); none: no limit.
    bool until(std::optional<std::chrono::milliseconds> limit, GCancellable* cancellable);
    bool ended() const { return ended_; }

private:
    GMainContext* context_;
    GSource* watch_;
    bool ended_ = false;
};

// Ends the process group led by the watched child: SIGTERM, then SIGKILL for
// whatever is left after `grace`. The group gets the SIGKILL even when its
// leader went at once, since a member that ignores SIGTERM would outlive it.
void end_process_group(ChildWait& child, GPid group, std::chrono::milliseconds grace);

}  // namespace zyr_investigator::child_wait
