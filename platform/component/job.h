// Long work that a component owns: a render, an archive, a copy of many files.
//
// A Job runs one piece of work on a thread of its own. The component that keeps
// the Job as a member owns that thread: dropping the component (or starting the
// job again) stops the work and waits for its thread, so nothing of the job
// outlives its component. Commands on the background pool (oneshot_command and
// friends) suit short work; a Job suits work the user watches and may cancel.
//
// Progress does not travel through the mailbox as a stream of messages: the
// work writes the newest value into a slot, and only the first write after the
// component last read the slot queues a notice. However fast the work reports,
// at most one notice waits in the mailbox, so the user's Cancel click is handled
// next rather than behind a thousand progress messages.
//
// A worked example, a dialog that renders a file and shows how far it got:
//
//   struct RenderDialog {
//       struct Start { Settings settings; };
//       struct Cancel {};
//       using Input = std::variant<Start, Cancel>;
//       struct ProgressReady {};                       // the notice: read the slot
//       struct Finished { platform::Status status; };  // the result, once per start
//       using CommandOutput = std::variant<ProgressReady, Finished>;
//       ...
//       void update(Input msg, const ComponentSender<RenderDialog>& sender) {
//           std::visit(Overloaded{
//               [&](Start& s) {
//                   // Starting again stops and joins a render still running;
//                   // its Finished still arrives, before the new one's.
//                   render.start(sender, "zyr_render",
//                                [settings = std::move(s.settings)](const JobContext<double>& job) -> CommandOutput {
//                                    // job.cancellable() for GLib/GStreamer calls that take one,
//                                    // job.stop_requested() between steps of our own.
//                                    return Finished{run_render(settings, job)};
//                                },
//                                ProgressReady{});
//               },
//               [&](Cancel) { render.cancel(); },  // returns at once; Finished follows
//           }, msg);
//       }
//       void update_cmd(CommandOutput msg, const ComponentSender<RenderDialog>&) {
//           std::visit(Overloaded{
//               [&](ProgressReady) { if (auto p = render.progress()) fraction = *p; },
//               [&](Finished& f) { done = true; status = std::move(f.status); },
//           }, msg);
//       }
//       Job<double> render;  // declared after the widgets it never touches; joined when the dialog goes
//   };
//
//   // On the job's thread, inside run_render:
//   //     job.progress(seconds_done / seconds_total);  // never blocks, keeps the newest only
//
// Rules:
// - A Job is used on the main thread only (start, cancel, progress, drop); its
//   work touches no widget and no component state, only what it was given.
// - Every start sends exactly one result, the work's return value, even when
//   the work was cancelled: the component learns the end in one place.
// - cancel() asks the work to stop (its stop token and its GCancellable) and
//   returns at once; the work should check often, because dropping the component
//   and starting again wait for the thread on the main thread.
// - A job's thread is joined before its component's mailbox closes, so the job
//   never sends into a component that is gone.
// - The work must not throw.
#pragma once

#include <gio/gio.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "platform/component/component.h"
#include "platform/gobj/ref.h"

namespace platform::component {

namespace detail {

// The part of one run that its thread and its component share.
class JobRunBase {
public:
    JobRunBase();
    GCancellable* cancellable() const { return cancellable_.get(); }
    void cancel() const { g_cancellable_cancel(cancellable_.get()); }
    bool finished() const { return finished_.load(std::memory_order_acquire); }
    void mark_finished() { finished_.store(true, std::memory_order_release); }

    // Names the job's thread (logs and crash reports show it).
    static void name_thread(const std::string& name);

private:
    Ref<GCancellable> cancellable_;
    std::atomic<bool> finished_{false};
};

template <class Progress>
class JobRun final : public JobRunBase {
public:
    explicit JobRun(std::function<void()> notify) : notify_(std::move(notify)) {}

    void publish(Progress value) {
        bool queue_notice = false;
        {
            std::lock_guard lock(mutex_);
            newest_ = std::move(value);
            queue_notice = !notice_queued_;
            notice_queued_ = true;
        }
        // Outside the lock: the send may take the mailbox's own lock.
        if (queue_notice && notify_) notify_();
    }

    std::optional<Progress> take() {
        std::lock_guard lock(mutex_);
        notice_queued_ = false;
        return std::exchange(newest_, std::nullopt);
    }

private:
    std::function<void()> notify_;
    std::mutex mutex_;
    std::optional<Progress> newest_;
    bool notice_queued_ = false;
};

}  // namespace detail

// What the work sees of its job, on the job's thread.
template <class Progress>
class JobContext {
public:
    JobContext(std::stop_token stop, detail::JobRun<Progress>* run) : stop_(std::move(stop)), run_(run) {}

    bool stop_requested() const { return stop_.stop_requested(); }
    const std::stop_token& stop_token() const { return stop_; }
    // Cancelled together with the stop token; hand it to GIO and GStreamer calls.
    GCancellable* cancellable() const { return run_->cancellable(); }
    // Keeps `value` as the newest progress; never blocks on the main thread.
    void progress(Progress value) const { run_->publish(std::move(value)); }

private:
    std::stop_token stop_;
    detail::JobRun<Progress>* run_;
};

// One job of a component; see the top of this file. Progress is the type of
// the progress slot (NoMessage for work that reports none).
template <class Progress = NoMessage>
class Job {
public:
    Job() = default;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    ~Job() { stop(); }

    // Runs `work` (CommandOutput(const JobContext<Progress>&)) on a new thread
    // named `thread_name` and queues its return value as a command message. A
    // progress write queues `notice` unless one is queued already and the slot
    // was not read since. A run still going is stopped and joined first.
    template <class C, class Work>
    requires std::is_invocable_r_v<CommandOutputOf<C>, Work&, const JobContext<Progress>&> void start(
        const ComponentSender<C>& sender, std::string thread_name, Work work, CommandOutputOf<C> notice) {
        start_run(sender, std::move(thread_name), std::move(work),
                  [out = sender.command_sender(), notice = std::move(notice)] { out.try_send(notice); });
    }

    // The same for work without progress.
    template <class C, class Work>
    requires std::is_invocable_r_v<CommandOutputOf<C>, Work&, const JobContext<Progress>&> void start(
        const ComponentSender<C>& sender, std::string thread_name, Work work) {
        start_run(sender, std::move(thread_name), std::move(work), nullptr);
    }

    // Asks the running work to stop and returns at once; its result follows.
    void cancel() {
        if (!run_) return;
        thread_.request_stop();
        run_->cancel();
    }

    // Started, and the work has not returned yet: false by the time its result
    // is handled.
    bool running() const { return run_ && !run_->finished(); }

    // The newest progress since the last read, if any; read it when the notice arrives.
    std::optional<Progress> progress() { return run_ ? run_->take() : std::nullopt; }

private:
    template <class C, class Work>
    void start_run(const ComponentSender<C>& sender, std::string thread_name, Work work, std::function<void()> notify) {
        stop();
        auto run = std::make_shared<detail::JobRun<Progress>>(std::move(notify));
        thread_ = std::jthread([run, work = std::move(work), out = sender.command_sender(),
                                name = std::move(thread_name)](std::stop_token stop) mutable noexcept {
            detail::JobRunBase::name_thread(name);
            const JobContext<Progress> context(std::move(stop), run.get());
            CommandOutputOf<C> result = work(context);
            // Finished before the result can be handled: its handler may start
            // the next run and must not see this one as still running.
            run->mark_finished();
            out.try_send(std::move(result));
        });
        run_ = std::move(run);
    }

    void stop() {
        cancel();
        if (thread_.joinable()) thread_.join();
    }

    std::shared_ptr<detail::JobRun<Progress>> run_;
    std::jthread thread_;
};

}  // namespace platform::component
