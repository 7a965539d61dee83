#include "platform/file_watcher/file_watcher.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "platform/fatal/fatal.h"

namespace platform::file_watcher {

namespace {

// The one thread that runs every watcher's monitor and timers.
class WatchThread {
public:
    static WatchThread& get() {
        // Never destroyed: watchers may be dropped during static destruction.
        static WatchThread* instance = new WatchThread();
        return *instance;
    }

    // Queues `f` to run on the watch thread, or runs it now when already there.
    // Never waits: a caller on the main thread adding thousands of watches must
    // not pay a thread hand-off for each. Work queued while the thread has not
    // yet taken the queue goes with it, in one wake-up.
    void post(std::function<void()> f) {
        if (std::this_thread::get_id() == thread_id_) {
            f();
            return;
        }
        {
            std::lock_guard lock(queue_mutex_);
            queue_.push_back(std::move(f));
            if (queue_.size() > 1) return;
        }
        g_main_context_invoke(
            context_,
            [](gpointer data) -> gboolean {
                static_cast<WatchThread*>(data)->run_queue();
                return G_SOURCE_REMOVE;
            },
            this);
    }

    bool on_thread() const { return std::this_thread::get_id() == thread_id_; }

    GMainContext* context() const { return context_; }

private:
    void run_queue() {
        std::vector<std::function<void()>> work;
        {
            std::lock_guard lock(queue_mutex_);
            work.swap(queue_);
        }
        for (auto& f : work) f();
    }

    WatchThread() : context_(g_main_context_new()) {
        std::promise<std::thread::id> started;
        auto id = started.get_future();
        std::thread([this, &started] {
            set_current_thread_name("file_watcher");
            g_main_context_push_thread_default(context_);
            GMainLoop* loop = g_main_loop_new(context_, FALSE);
            started.set_value(std::this_thread::get_id());
            g_main_loop_run(loop);
        }).detach();
        thread_id_ = id.get();
    }

    GMainContext* context_;
    std::thread::id thread_id_;
    std::mutex queue_mutex_;
    std::vector<std::function<void()>> queue_;
};

EventKind kind_of(GFileMonitorEvent event) {
    switch (event) {
        case G_FILE_MONITOR_EVENT_CHANGED: return EventKind::Changed;
        case G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT: return EventKind::ChangesDone;
        case G_FILE_MONITOR_EVENT_CREATED: return EventKind::Created;
        case G_FILE_MONITOR_EVENT_DELETED: return EventKind::Deleted;
        case G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED: return EventKind::AttributeChanged;
        default: return EventKind::Moved;
    }
}

// The file as watch() found it: a monitor made later compares against it, so a
// change that falls between the two is not lost.
struct Snapshot {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static Snapshot of(const struct stat& info) {
        return {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
    }
    bool operator==(const Snapshot& o) const {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec;
    }
};

}  // namespace

// `path`, `debounce_us`, `handler`, `seen` and `stopped` are set before the
// state is shared; the handler is called with `call_lock` held, so a watcher
// dropped on another thread waits at most for a handler already running.
// Everything else is touched on the watch thread only.
struct DebouncedWatcher::State {
    std::filesystem::path path;
    gint64 debounce_us;
    Handler handler;
    Snapshot seen;
    std::mutex call_lock;
    std::atomic<bool> stopped{false};

    GFileMonitor* monitor = nullptr;
    gulong changed_id = 0;
    GSource* timer = nullptr;
    std::vector<Event> pending;
    gint64 first_event_us = 0;
    gint64 last_event_us = 0;

    void call(Result<std::vector<Event>> result) {
        std::lock_guard lock(call_lock);
        if (!stopped.load()) handler(std::move(result));
    }

    void start() {
        if (stopped.load()) return;
        // The monitor delivers its signals to the context that is current where it is made.
        GFile* file = g_file_new_for_path(path.c_str());
        GError* error = nullptr;
        GFileMonitor* made = g_file_monitor_file(file, G_FILE_MONITOR_WATCH_MOVES, nullptr, &error);
        g_object_unref(file);
        if (!made) {
            Error e(error ? error->message : "Unknown error");
            if (error) g_error_free(error);
            call(std::move(e).context("Cannot watch '" + path.string() + "'"));
            return;
        }
        monitor = made;
        changed_id = g_signal_connect(monitor, "changed",
                                      G_CALLBACK(+[](GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event,
                                                     gpointer data) { static_cast<State*>(data)->on_event(event); }),
                                      this);
        struct stat info;
        if (stat(path.c_str(), &info) != 0)
            on_event(G_FILE_MONITOR_EVENT_DELETED);
        else if (!(Snapshot::of(info) == seen))
            on_event(G_FILE_MONITOR_EVENT_CHANGED);
    }

    void on_event(GFileMonitorEvent event) {
        if (event == G_FILE_MONITOR_EVENT_PRE_UNMOUNT) return;
        if (event == G_FILE_MONITOR_EVENT_UNMOUNTED) {
            call(Error("The file system of '" + path.string() + "' was unmounted"));
            return;
        }
        const gint64 now = g_get_monotonic_time();
        if (pending.empty()) first_event_us = now;
        last_event_us = now;
        pending.push_back(Event{path, kind_of(event)});
        if (!timer) arm(debounce_us);
    }

    void arm(gint64 delay_us) {
        timer = g_timeout_source_new(static_cast<guint>((delay_us + 999) / 1000));
        g_source_set_callback(
            timer,
            [](gpointer data) -> gboolean {
                static_cast<State*>(data)->on_timer();
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
        g_source_attach(timer, WatchThread::get().context());
    }

    void on_timer() {
        g_source_unref(timer);
        timer = nullptr;
        const gint64 now = g_get_monotonic_time();
        const gint64 quiet_at = last_event_us + debounce_us;
        const gint64 latest = first_event_us + 4 * debounce_us;
        const gint64 due = std::min(quiet_at, latest);
        if (now < due) {
            arm(due - now);
            return;
        }
        std::vector<Event> batch;
        batch.swap(pending);
        call(std::move(batch));
    }

    void stop() {
        if (timer) {
            g_source_destroy(timer);
            g_source_unref(timer);
            timer = nullptr;
        }
        if (monitor) {
            g_signal_handler_disconnect(monitor, changed_id);
            g_file_monitor_cancel(monitor);
            g_object_unref(monitor);
            monitor = nullptr;
        }
    }
};

Result<std::unique_ptr<DebouncedWatcher>> DebouncedWatcher::watch(const std::filesystem::path& path,
                                                                  std::chrono::milliseconds debounce, Handler handler) {
    // GIO watches a missing path without complaint; a watch that can never fire is an error here.
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        return Error::from_errno(errno).context("Cannot watch '" + path.string() + "'");
    }
    auto state = std::make_shared<State>();
    state->path = path;
    state->debounce_us = std::chrono::duration_cast<std::chrono::microseconds>(debounce).count();
    state->handler = std::move(handler);
    state->seen = Snapshot::of(info);
    WatchThread::get().post([state] { state->start(); });
    return std::unique_ptr<DebouncedWatcher>(new DebouncedWatcher(std::move(state)));
}

DebouncedWatcher::DebouncedWatcher(std::shared_ptr<State> state) : state_(std::move(state)) {}

DebouncedWatcher::~DebouncedWatcher() {
    WatchThread& thread = WatchThread::get();
    if (thread.on_thread()) {
        // Possibly from inside this watcher's own handler, which holds the lock.
        state_->stopped = true;
        state_->stop();
        return;
    }
    {
        std::lock_guard lock(state_->call_lock);
        state_->stopped = true;
    }
    // The monitor goes on the watch thread, later; the handler is already off.
    thread.post([state = state_] { state->stop(); });
}

const std::filesystem::path& DebouncedWatcher::path() const { return state_->path; }

}  // namespace platform::file_watcher
