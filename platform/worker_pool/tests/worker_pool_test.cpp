#include "platform/worker_pool/worker_pool.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>

#include "platform/fatal/fatal.h"

namespace {

using namespace std::chrono_literals;
using platform::worker_pool::WorkerPool;

// A gate the test opens; jobs block on it.
class Gate {
public:
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

// Counts jobs inside a region and remembers the highest count.
struct Concurrency {
    std::mutex mutex;
    std::condition_variable cv;
    int running = 0;
    int peak = 0;
    int started = 0;
    void enter() {
        std::lock_guard lock(mutex);
        ++started;
        peak = std::max(peak, ++running);
        cv.notify_all();
    }
    void leave() {
        std::lock_guard lock(mutex);
        --running;
    }
    bool wait_started(int n) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, 20s, [&] { return started >= n; });
    }
};

TEST(WorkerPool, ThreadsCarryThePoolName) {
    WorkerPool pool("zyr_playlist_pool", 2);
    std::promise<std::pair<std::string, std::string>> names;
    pool.execute([&] {
        char kernel[32] = {};
        pthread_getname_np(pthread_self(), kernel, sizeof kernel);
        names.set_value({platform::current_thread_name(), kernel});
    });
    auto future = names.get_future();
    ASSERT_EQ(future.wait_for(20s), std::future_status::ready);
    const auto [full, kernel] = future.get();
    EXPECT_EQ(full, "zyr_playlist_pool");
    EXPECT_EQ(kernel, "zyr_playlist_po");
    EXPECT_EQ(pool.thread_count(), 2u);
}

TEST(WorkerPool, RunsAtMostItsThreadCountAtOnce) {
    WorkerPool pool("limit", 3);
    Concurrency c;
    Gate gate;
    for (int i = 0; i < 8; ++i) {
        pool.execute([&] {
            c.enter();
            gate.wait();
            c.leave();
        });
    }
    ASSERT_TRUE(c.wait_started(3));
    // The remaining five stay queued while the first three block.
    EXPECT_EQ(pool.queued(), 5u);
    gate.open();
    ASSERT_TRUE(c.wait_started(8));
    pool.shutdown();
    EXPECT_EQ(c.peak, 3);
}

TEST(WorkerPool, OneThreadRunsJobsInArrivalOrder) {
    std::vector<int> order;
    {
        WorkerPool pool("order", 1);
        std::promise<void> done;
        for (int i = 0; i < 20; ++i) pool.execute([&order, i] { order.push_back(i); });
        pool.execute([&] { done.set_value(); });
        ASSERT_EQ(done.get_future().wait_for(20s), std::future_status::ready);
    }
    std::vector<int> expected(20);
    for (int i = 0; i < 20; ++i) expected[i] = i;
    EXPECT_EQ(order, expected);
}

TEST(WorkerPool, ShutdownDropsQueuedJobsAndAwaitsRunningOnes) {
    auto pool = std::make_unique<WorkerPool>("shutdown", 1);
    Gate gate;
    Concurrency c;
    std::atomic<bool> running_finished{false};
    std::atomic<int> queued_ran{0};
    pool->execute([&] {
        c.enter();
        gate.wait();
        std::this_thread::sleep_for(50ms);
        running_finished = true;
    });
    // A job holding a resource shows that dropped jobs are destroyed, not leaked.
    auto token = std::make_shared<int>(0);
    for (int i = 0; i < 100; ++i) pool->execute([&, token] { ++queued_ran; });
    ASSERT_TRUE(c.wait_started(1));
    EXPECT_EQ(token.use_count(), 101);

    auto shut = std::async(std::launch::async, [&] { pool->shutdown(); });
    // Shutdown waits for the running job...
    EXPECT_EQ(shut.wait_for(200ms), std::future_status::timeout);
    // ...but no new job is accepted meanwhile.
    EXPECT_FALSE(pool->execute([&] { ++queued_ran; }));
    gate.open();
    ASSERT_EQ(shut.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(running_finished);
    EXPECT_EQ(queued_ran, 0);
    EXPECT_EQ(token.use_count(), 1);

    // A second shutdown, and the destructor after it, do nothing.
    pool->shutdown();
    pool.reset();
}

// A bounded shutdown with some jobs that never return in time: the threads
// that finished are joined, those still in a job are left behind, and such a
// thread, once its job returns, ends without touching the pool that is gone
// by then (the sanitizers would see it).
struct BoundedShutdownCase {
    const char* name;
    std::size_t threads;
    int held_jobs;   // block until the test lets them go, long after the shutdown
    int quick_jobs;  // return at once
};

void PrintTo(const BoundedShutdownCase& c, std::ostream* out) { *out << c.name; }

class BoundedShutdown : public testing::TestWithParam<BoundedShutdownCase> {};

TEST_P(BoundedShutdown, LeavesOnlyTheHeldThreadsBehind) {
    const BoundedShutdownCase& c = GetParam();
    auto pool = std::make_unique<WorkerPool>("bounded", c.threads);
    Gate gate;
    Concurrency held;
    std::atomic<int> quick_done{0};
    // Held by every held job until it has returned and its thread has let it go.
    auto token = std::make_shared<int>(0);
    for (int i = 0; i < c.held_jobs; ++i) {
        pool->execute([&gate, &held, token] {
            held.enter();
            gate.wait();
        });
    }
    ASSERT_TRUE(held.wait_started(c.held_jobs));
    for (int i = 0; i < c.quick_jobs; ++i) pool->execute([&] { ++quick_done; });

    auto shut = std::async(std::launch::async, [&] { return pool->shutdown(50ms); });
    ASSERT_EQ(shut.wait_for(20s), std::future_status::ready) << "the shutdown waited for the held jobs";
    EXPECT_EQ(shut.get(), static_cast<std::size_t>(c.held_jobs));
    // A later shutdown, bounded or not, and the destructor do nothing more.
    EXPECT_EQ(pool->shutdown(50ms), 0u);
    pool.reset();

    gate.open();
    std::weak_ptr<int> watch = token;
    token.reset();
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!watch.expired() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(watch.expired()) << "a thread left behind never let its job go";
    // With every thread held, the quick jobs were still queued at the shutdown:
    // dropped, and not taken up by a thread left behind once it is free.
    if (c.held_jobs == static_cast<int>(c.threads)) {
        EXPECT_EQ(quick_done, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BoundedShutdown,
                         testing::Values(BoundedShutdownCase{"NothingHeld", 3, 0, 5},
                                         BoundedShutdownCase{"OneOfThreeHeld", 3, 1, 5},
                                         BoundedShutdownCase{"AllHeldWithJobsQueued", 2, 2, 5}),
                         [](const testing::TestParamInfo<BoundedShutdownCase>& info) { return info.param.name; });

TEST(WorkerPool, AvailableParallelismIsCapped) {
    EXPECT_GE(platform::worker_pool::available_parallelism(3), 1u);
    EXPECT_LE(platform::worker_pool::available_parallelism(3), 3u);
    EXPECT_EQ(platform::worker_pool::available_parallelism(1), 1u);
}

}  // namespace
