// The queue behind every component input, command channel and output forward.
//
// A Mailbox<M> is an unbounded FIFO that any thread may push into. Its messages
// are handled on the default main context, one per GSource dispatch, so GTK
// gets to handle events and draw between two messages. A push never runs the
// handler itself; that is what lets a handler queue a message to its own
// component and have it handled after the current one.
//
// Mailboxes of many small components (the rows of a list) share one
// MailboxGroup and with it one GSource: the main loop walks every attached
// source on each iteration, so a source per row would make each iteration
// cost as much as the list is long.
#pragma once

#include <glib.h>

#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>

namespace platform::component::detail {

class MailboxSource;

// One GSource for many mailboxes. A mailbox with messages waits in the
// group's ready queue; each dispatch handles one message of the mailbox at its
// front, which then goes to the back if it has more. Each mailbox keeps its
// own order; between mailboxes the turns go round.
class MailboxGroup {
public:
    MailboxGroup();
    MailboxGroup(const MailboxGroup&) = delete;
    MailboxGroup& operator=(const MailboxGroup&) = delete;
    ~MailboxGroup();

private:
    friend class MailboxSource;
    // Any thread; with the mailbox's queue lock held.
    void enqueue(MailboxSource* box);
    // Main thread; with the mailbox's queue lock held. No dispatch of `box` follows.
    void forget(MailboxSource* box);
    static gboolean dispatch(GSource* source, GSourceFunc, gpointer);

    std::mutex mutex_;
    std::list<MailboxSource*> ready_;
    GSource* source_ = nullptr;
};

// The untyped part: the GSource attached to the default main context, or a
// place in a group's ready queue.
class MailboxSource {
public:
    explicit MailboxSource(std::shared_ptr<MailboxGroup> group = nullptr) : group_(std::move(group)) {}
    MailboxSource(const MailboxSource&) = delete;
    MailboxSource& operator=(const MailboxSource&) = delete;
    virtual ~MailboxSource();

protected:
    // Attaches the source, asleep, to the default main context.
    void attach_source();
    // Wakes the source up (any thread); call with the queue lock held.
    void wake();
    // Lets the source sleep until the next wake(); call with the queue lock held.
    void sleep();
    // Removes the source from the main context; no dispatch follows.
    void detach_source();
    // Handles one queued message, if any.
    virtual void dispatch_one() = 0;

private:
    friend class MailboxGroup;
    static gboolean dispatch(GSource* source, GSourceFunc, gpointer);
    static void dispatch_guarded(MailboxSource* box);
    GSource* source_ = nullptr;
    // In a group: whether the mailbox takes turns (guarded by the queue lock),
    // and whether it waits in the ready queue, and where (by the group's mutex).
    std::shared_ptr<MailboxGroup> group_;
    bool attached_ = false;
    bool queued_ = false;
    std::list<MailboxSource*>::iterator place_;
};

template <class M>
class Mailbox final : public MailboxSource {
public:
    explicit Mailbox(std::shared_ptr<MailboxGroup> group = nullptr) : MailboxSource(std::move(group)) {}

    // Queues `message`; false (and the message dropped) once the mailbox is closed.
    bool push(M&& message) {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        queue_.push_back(std::move(message));
        if (started_) wake();
        return true;
    }

    // Starts handling on the main context, beginning with what is queued already.
    // Main thread only.
    void start(std::function<void(M)> handler) {
        std::lock_guard lock(mutex_);
        if (closed_ || started_) return;
        handler_ = std::move(handler);
        started_ = true;
        attach_source();
        if (!queue_.empty()) wake();
    }

    // Refuses further pushes, drops what is queued and stops the source.
    // Main thread only; safe to call from inside the handler.
    void close() {
        std::deque<M> dropped;
        {
            std::lock_guard lock(mutex_);
            if (closed_) return;
            closed_ = true;
            dropped.swap(queue_);
            detach_source();
        }
        // Messages may hold references whose release runs arbitrary code: outside the lock.
    }

    bool closed() const {
        std::lock_guard lock(mutex_);
        return closed_;
    }

    ~Mailbox() override { close(); }

private:
    void dispatch_one() override {
        std::optional<M> message;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty() || closed_) {
                sleep();
                return;
            }
            message.emplace(std::move(queue_.front()));
            queue_.pop_front();
            // In a group the turn is over: one with more messages queues again.
            if (queue_.empty())
                sleep();
            else
                wake();
        }
        handler_(std::move(*message));
    }

    mutable std::mutex mutex_;
    std::deque<M> queue_;
    std::function<void(M)> handler_;
    bool started_ = false;
    bool closed_ = false;
};

}  // namespace platform::component::detail
