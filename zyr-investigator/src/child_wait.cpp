/*
 * A ChildWait runs waits on a private GMainContext. The constructor attaches a child-watch source
 * that sets ended_. Each call to until adds a timeout source and a cancellable source that set a
 * local flag, iterates the context until either flag is set, then destroys those two sources.
 * end_process_group uses until for its two grace periods.
 */
#include "zyr-investigator/src/child_wait.h"

#include <signal.h>

#include <algorithm>

namespace zyr_investigator::child_wait {

namespace {

gboolean stop_waiting(gpointer fired) {
    *static_cast<bool*>(fired) = true;
    return G_SOURCE_REMOVE;
}

gboolean cancelled(GCancellable*, gpointer fired) { return stop_waiting(fired); }

}  // namespace

ChildWait::ChildWait(GPid pid) : context_(g_main_context_new()), watch_(g_child_watch_source_new(pid)) {
    // The unary + turns the capture-less lambda into a plain function pointer for G_SOURCE_FUNC.
    g_source_set_callback(watch_, G_SOURCE_FUNC(+[](GPid, gint, gpointer ended) { stop_waiting(ended); }), &ended_,
                          nullptr);
    g_source_attach(watch_, context_);
}

ChildWait::~ChildWait() {
    g_source_destroy(watch_);
    g_source_unref(watch_);
    g_main_context_unref(context_);
}

bool ChildWait::until(std::optional<std::chrono::milliseconds> limit, GCancellable* cancellable) {
    bool fired = false;
    GSource* timeout = nullptr;
    GSource* cancel = nullptr;
    if (limit) {
        // A negative limit is clamped to 0; for example, -5 ms becomes an immediate timeout.
        timeout = g_timeout_source_new(static_cast<guint>(std::max<std::chrono::milliseconds::rep>(limit->count(), 0)));
        g_source_set_callback(timeout, stop_waiting, &fired, nullptr);
        g_source_attach(timeout, context_);
    }
    if (cancellable) {
        cancel = g_cancellable_source_new(cancellable);
        g_source_set_callback(cancel, G_SOURCE_FUNC(cancelled), &fired, nullptr);
        g_source_attach(cancel, context_);
    }
    while (!ended_ && !fired) g_main_context_iteration(context_, TRUE);
    for (GSource* source : {timeout, cancel}) {
        if (!source) continue;
        g_source_destroy(source);
        g_source_unref(source);
    }
    // ended_ is returned rather than fired, so if the child ended in the same iteration as a
    // timeout, the result is still true.
    return ended_;
}

void end_process_group(ChildWait& child, GPid group, std::chrono::milliseconds grace) {
    ::kill(-group, SIGTERM);
    child.until(grace, nullptr);
    ::kill(-group, SIGKILL);
    // The second wait lets the watch reap a leader that only the SIGKILL ended.
    if (!child.ended()) child.until(grace, nullptr);
}

}  // namespace zyr_investigator::child_wait
