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

}  // namespace

MailboxSource::~MailboxSource() { detach_source(); }

gboolean MailboxSource::dispatch(GSource* source, GSourceFunc, gpointer) {
    // Exceptions must not unwind through GLib's C frames.
    try {
        reinterpret_cast<Source*>(source)->owner->dispatch_one();
    } catch (const std::exception& e) {
        fatal(std::string("A component's message handler threw: ") + e.what());
    } catch (...) {
        fatal("A component's message handler threw");
    }
    return G_SOURCE_CONTINUE;
}

void MailboxSource::attach_source() {
    if (source_) return;
    // No prepare or check: the ready time alone says when to dispatch.
    static GSourceFuncs funcs = {nullptr, nullptr, &MailboxSource::dispatch, nullptr, nullptr, nullptr};
    source_ = g_source_new(&funcs, sizeof(Source));
    reinterpret_cast<Source*>(source_)->owner = this;
    g_source_set_name(source_, "component mailbox");
    g_source_set_priority(source_, G_PRIORITY_DEFAULT);
    g_source_set_ready_time(source_, -1);
    g_source_attach(source_, nullptr);
}

void MailboxSource::wake() {
    if (source_) g_source_set_ready_time(source_, 0);
}

void MailboxSource::sleep() {
    if (source_) g_source_set_ready_time(source_, -1);
}

void MailboxSource::detach_source() {
    if (!source_) return;
    g_source_destroy(source_);
    g_source_unref(source_);
    source_ = nullptr;
}

}  // namespace platform::component::detail
