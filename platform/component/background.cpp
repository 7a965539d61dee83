/*
 * Backs spawn and spawn_blocking with two singletons created on first use. A Worker has one
 * detached thread that takes jobs from a mutex-guarded deque in arrival order. A BlockingPool
 * wraps a GLib thread pool, which gets each job as a std::function on the heap and deletes it
 * after running it. Both are created with new and never freed. Failing to create the pool or to
 * push a job ends the process through fatal.
 */
#include "platform/component/background.h"

#include <glib.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/fatal/fatal.h"

namespace platform::component::background {

namespace {

// Jobs must not throw: exceptions never cross into the runtime's threads.
void run_job(std::function<void()>& job) noexcept { job(); }

class Worker {
public:
    Worker() {
        // The thread captures this, which stays valid because the Worker is never destroyed.
        std::thread([this] { loop(); }).detach();
    }
    void push(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        ready_.notify_one();
    }

private:
    void loop() {
        set_current_thread_name("zyr_component");
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                // The predicate covers spurious wakeups. The job is moved out under the lock and
                // run after the lock is released, so push never waits for a running job.
                ready_.wait(lock, [this] { return !jobs_.empty(); });
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            run_job(job);
        }
    }
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
};

class BlockingPool {
public:
    BlockingPool() {
        GError* error = nullptr;
        // Non-exclusive (FALSE), so threads start as jobs arrive, up to max_blocking_threads.
        pool_ = g_thread_pool_new(&BlockingPool::run, nullptr, max_blocking_threads, FALSE, &error);
        if (!pool_) fatal(std::string("Cannot start the background thread pool: ") + (error ? error->message : "?"));
    }
    void push(std::function<void()> job) {
        // The pool owns this until run deletes it; if the push fails, it is deleted here instead.
        auto* heap = new std::function<void()>(std::move(job));
        GError* error = nullptr;
        if (!g_thread_pool_push(pool_, heap, &error)) {
            delete heap;
            fatal(std::string("Cannot start a background thread: ") + (error ? error->message : "?"));
        }
    }

private:
    static void run(gpointer data, gpointer) {
        set_current_thread_name("zyr_blocking");
        auto* job = static_cast<std::function<void()>*>(data);
        run_job(*job);
        delete job;
    }
    GThreadPool* pool_ = nullptr;
};

// Never destroyed: jobs may still run while static destructors do.
Worker& worker() {
    static Worker* instance = new Worker();
    return *instance;
}

BlockingPool& blocking_pool() {
    static BlockingPool* instance = new BlockingPool();
    return *instance;
}

}  // namespace

void spawn(std::function<void()> job) { worker().push(std::move(job)); }

void spawn_blocking(std::function<void()> job) { blocking_pool().push(std::move(job)); }

}  // namespace platform::component::background
