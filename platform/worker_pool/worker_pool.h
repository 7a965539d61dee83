// A fixed number of named threads that run queued jobs in arrival order.
//
// Jobs beyond the number of threads wait in the queue. Shutting down drops
// the jobs still waiting and waits only for those already running, so a
// long queue never holds up the end of the program.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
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
    // Shuts down.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues a job; false (and the job is dropped) after shutdown.
    bool execute(Job job);

    // Refuses new jobs, drops the queued ones and joins the threads once the
    // running jobs have returned. Later calls do nothing. Must not be called
    // from one of the pool's own jobs.
    void shutdown();

    const std::string& name() const { return name_; }
    std::size_t thread_count() const { return threads_.size(); }
    // Jobs waiting for a thread.
    std::size_t queued() const;

private:
    void run_worker();

    std::string name_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
    std::once_flag joined_;
};

// The machine's available parallelism, at most `limit`; `limit` when unknown.
std::size_t available_parallelism(std::size_t limit);

}  // namespace platform::worker_pool
