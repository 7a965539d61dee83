#include "platform/component/mailbox.h"

#include <exception>
#include <string>

#include "platform/fatal/fatal.h"

namespace platform::component::detail {

namespace {

struct Source {
    GSource base;
    MailboxSource* owner;
};

struct GroupSource {
    GSource base;
    MailboxGroup* owner;
};

// A source on the default context that its ready time alone wakes (no prepare
// or check), dispatching to `owner` at the default priority; not ready yet.
template <class Wrapper, class Owner>
GSource* new_mailbox_source(GSourceFuncs* funcs, const char* name, Owner* owner) {
    GSource* source = g_source_new(funcs, sizeof(Wrapper));
    reinterpret_cast<Wrapper*>(source)->owner = owner;
    g_source_set_name(source, name);
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_ready_time(source, -1);
    g_source_attach(source, nullptr);
    return source;
}

}  // namespace

MailboxGroup::MailboxGroup() {
    static GSourceFuncs funcs = {nullptr, nullptr, &MailboxGroup::dispatch, nullptr, nullptr, nullptr};
    source_ = new_mailbox_source<GroupSource>(&funcs, "component mailbox group", this);
}

MailboxGroup::~MailboxGroup() {
    g_source_destroy(source_);
    g_source_unref(source_);
}

void MailboxGroup::enqueue(MailboxSource* box) {
    std::lock_guard lock(mutex_);
    if (box->queued_) return;
    box->queued_ = true;
    box->place_ = ready_.insert(ready_.end(), box);
    g_source_set_ready_time(source_, 0);
}

void MailboxGroup::forget(MailboxSource* box) {
    std::lock_guard lock(mutex_);
    if (!box->queued_) return;
    box->queued_ = false;
    ready_.erase(box->place_);
    if (ready_.empty()) g_source_set_ready_time(source_, -1);
}

gboolean MailboxGroup::dispatch(GSource* source, GSourceFunc, gpointer) {
    MailboxGroup* group = reinterpret_cast<GroupSource*>(source)->owner;
    MailboxSource* box = nullptr;
    {
        std::lock_guard lock(group->mutex_);
        if (group->ready_.empty()) {
            g_source_set_ready_time(source, -1);
            return G_SOURCE_CONTINUE;
        }
        box = group->ready_.front();
        group->ready_.pop_front();
        box->queued_ = false;
        if (group->ready_.empty()) g_source_set_ready_time(source, -1);
    }
    // Mailboxes are closed and dropped on this thread only: one that was in the
    // queue a moment ago is still alive here.
    MailboxSource::dispatch_guarded(box);
    return G_SOURCE_CONTINUE;
}

MailboxSource::~MailboxSource() { detach_source(); }

void MailboxSource::dispatch_guarded(MailboxSource* box) {
    // Exceptions must not unwind through GLib's C frames.
    try {
        box->dispatch_one();
    } catch (const std::exception& e) {
        fatal(std::string("A component's message handler threw: ") + e.what());
    } catch (...) {
        fatal("A component's message handler threw");
    }
}

gboolean MailboxSource::dispatch(GSource* source, GSourceFunc, gpointer) {
    dispatch_guarded(reinterpret_cast<Source*>(source)->owner);
    return G_SOURCE_CONTINUE;
}

void MailboxSource::attach_source() {
    if (group_) {
        attached_ = true;
        return;
    }
    if (source_) return;
    static GSourceFuncs funcs = {nullptr, nullptr, &MailboxSource::dispatch, nullptr, nullptr, nullptr};
    source_ = new_mailbox_source<Source>(&funcs, "component mailbox", this);
}

void MailboxSource::wake() {
    if (group_) {
        if (attached_) group_->enqueue(this);
        return;
    }
    if (source_) g_source_set_ready_time(source_, 0);
}

// In a group, a mailbox leaves the ready queue when its turn comes.
void MailboxSource::sleep() {
    if (source_) g_source_set_ready_time(source_, -1);
}

void MailboxSource::detach_source() {
    if (group_) {
        attached_ = false;
        group_->forget(this);
        return;
    }
    if (!source_) return;
    g_source_destroy(source_);
    g_source_unref(source_);
    source_ = nullptr;
}

}  // namespace platform::component::detail
