#include "platform/worker_pool/worker_pool.h"

#include <sched.h>

#include <algorithm>

#include "platform/fatal/fatal.h"

namespace platform::worker_pool {

WorkerPool::WorkerPool(std::string name, std::size_t threads) : name_(std::move(name)) {
    threads = std::max<std::size_t>(threads, 1);
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { run_worker(); });
}

WorkerPool::~WorkerPool() { shutdown(); }

bool WorkerPool::execute(Job job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return false;
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

void WorkerPool::shutdown() {
    std::call_once(joined_, [this] {
        std::deque<Job> dropped;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            dropped.swap(queue_);
        }
        wake_.notify_all();
        // The dropped jobs' captures are released here, on the caller's thread,
        // outside the lock.
        dropped.clear();
        for (auto& thread : threads_) thread.join();
    });
}

std::size_t WorkerPool::queued() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

void WorkerPool::run_worker() {
    set_current_thread_name(name_);
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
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
    if (n == 0) return limit;
    return std::min<std::size_t>(n, limit);
}

}  // namespace platform::worker_pool
