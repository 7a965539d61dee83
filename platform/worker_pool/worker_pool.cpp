/*
 * Runs a WorkerPool. Each thread shares one Shared block with the pool through a shared_ptr;
 * execute appends jobs to its queue under the mutex, and run_worker takes them from the front
 * until stopping is set. Both forms of shutdown go through stop, which runs once, empties the
 * queue, then waits, with or without a bound, for the threads to mark themselves exited before
 * joining or detaching each one.
 */
#include "platform/worker_pool/worker_pool.h"

#include <sched.h>

#include <algorithm>

#include "platform/fatal/fatal.h"

namespace platform::worker_pool {

WorkerPool::WorkerPool(std::string name, std::size_t threads) : shared_(std::make_shared<Shared>(std::move(name))) {
    // Zero is raised to one, so queued jobs always have a thread to run them.
    threads = std::max<std::size_t>(threads, 1);
    // Sized before any thread starts, since each thread writes its own slot by index.
    shared_->exited.assign(threads, false);
    threads_.reserve(threads);
    // Each thread holds its own copy of shared_, which keeps Shared alive for a thread detached
    // after the pool is gone.
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([shared = shared_, i] { run_worker(shared, i); });
}

WorkerPool::~WorkerPool() { shutdown(); }

bool WorkerPool::execute(Job job) {
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->stopping) return false;
        shared_->queue.push_back(std::move(job));
    }
    shared_->wake.notify_one();
    return true;
}

void WorkerPool::shutdown() { (void)stop(std::chrono::milliseconds::max()); }

std::size_t WorkerPool::shutdown(std::chrono::milliseconds bound) { return stop(bound); }

std::size_t WorkerPool::stop(std::chrono::milliseconds bound) {
    std::size_t left_behind = 0;
    // call_once runs the body on the first call only; later calls skip it and return 0.
    std::call_once(stopped_, [&] {
        std::deque<Job> dropped;
        {
            std::lock_guard lock(shared_->mutex);
            shared_->stopping = true;
            dropped.swap(shared_->queue);
        }
        shared_->wake.notify_all();
        // The dropped jobs' captures are released here, on the caller's thread,
        // outside the lock.
        dropped.clear();
        std::vector<bool> exited;
        {
            std::unique_lock lock(shared_->mutex);
            const auto all_exited = [&] {
                return std::all_of(shared_->exited.begin(), shared_->exited.end(), [](bool e) { return e; });
            };
            // milliseconds::max() is how shutdown() asks for no bound.
            if (bound == std::chrono::milliseconds::max())
                shared_->exited_changed.wait(lock, all_exited);
            else
                shared_->exited_changed.wait_for(lock, bound, all_exited);
            // Copied under the lock, so the loop below acts on one snapshot. Example: with three
            // threads and one still in its job after the bound, {true, true, false} joins two,
            // detaches one and returns 1.
            exited = shared_->exited;
        }
        for (std::size_t i = 0; i < threads_.size(); ++i) {
            if (exited[i]) {
                threads_[i].join();
            } else {
                threads_[i].detach();
                ++left_behind;
            }
        }
    });
    return left_behind;
}

std::size_t WorkerPool::queued() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->queue.size();
}

void WorkerPool::run_worker(const std::shared_ptr<Shared>& shared, std::size_t index) {
    set_current_thread_name(shared->name);
    for (;;) {
        Job job;
        {
            std::unique_lock lock(shared->mutex);
            shared->wake.wait(lock, [&] { return shared->stopping || !shared->queue.empty(); });
            // stop sets stopping and empties the queue under one lock, so a thread never sees
            // stopping with jobs still queued.
            if (shared->stopping) {
                shared->exited[index] = true;
                shared->exited_changed.notify_all();
                return;
            }
            job = std::move(shared->queue.front());
            shared->queue.pop_front();
        }
        // Run outside the lock, so other threads can take jobs and execute can queue new ones
        // meanwhile.
        job();
    }
}

std::size_t available_parallelism(std::size_t limit) {
    // The processors this process may run on, which a container or an affinity
    // mask can make fewer than the machine has.
    cpu_set_t set;
    CPU_ZERO(&set);
    std::size_t n = 0;
    if (sched_getaffinity(0, sizeof set, &set) == 0) n = static_cast<std::size_t>(CPU_COUNT(&set));
    if (n == 0) n = std::thread::hardware_concurrency();
    // Example: 8 usable processors and a limit of 3 give 3; with no count found at all, the limit
    // itself is returned.
    if (n == 0) return limit;
    return std::min<std::size_t>(n, limit);
}

}  // namespace platform::worker_pool
