// A fixed number of named threads that run queued jobs in arrival order.
//
// Jobs beyond the number of threads wait in the queue. Shutting down drops
// the jobs still waiting and waits only for those already running, so a
// long queue never holds up the end of the program; given a bound, it waits
// no longer than that, and a thread still in its job is left behind.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::worker_pool {

class WorkerPool {
public:
    using Job = std::function<void()>;

    // Starts `threads` threads (at least one), each named `name` (records show
    // the full name; the kernel keeps its first 15 bytes).
    WorkerPool(std::string name, std::size_t threads);
    // Shuts down (without a bound, unless a shutdown came before).
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues a job; false (and the job is dropped) after shutdown.
    bool execute(Job job);

    // Refuses new jobs, drops the queued ones and joins the threads once the
    // running jobs have returned. Later calls do nothing. Must not be called
    // from one of the pool's own jobs.
    void shutdown();
    // The same, but waits at most `bound` for the running jobs. A thread whose
    // job has not returned by then is detached: it ends when its job returns,
    // and touches nothing of the pool, which may be gone by then. Returns how
    // many threads were left behind (0 after an earlier shutdown).
    std::size_t shutdown(std::chrono::milliseconds bound);

    const std::string& name() const { return shared_->name; }
    std::size_t thread_count() const { return threads_.size(); }
    // Jobs waiting for a thread.
    std::size_t queued() const;

private:
    // What the threads use; each of them holds it, so that one left behind
    // by a bounded shutdown outlives the pool safely.
    struct Shared {
        explicit Shared(std::string pool_name) : name(std::move(pool_name)) {}
        const std::string name;
        std::mutex mutex;
        std::condition_variable wake;
        std::condition_variable exited_changed;
        std::deque<Job> queue;
        bool stopping = false;
        std::vector<bool> exited;  // per thread, set as it returns
    };

    static void run_worker(const std::shared_ptr<Shared>& shared, std::size_t index);
    std::size_t stop(std::chrono::milliseconds bound);

    std::shared_ptr<Shared> shared_;
    std::vector<std::thread> threads_;
    std::once_flag stopped_;
};

// The machine's available parallelism, at most `limit`; `limit` when unknown.
std::size_t available_parallelism(std::size_t limit);

}  // namespace platform::worker_pool
