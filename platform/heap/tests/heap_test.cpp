#include "platform/heap/heap.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace {

// The first release in a process, made by several threads at once: each
// round in a fresh child, where nothing has released yet, the threads let go
// together. (A plain malloc_trim there crashed most rounds under
// AddressSanitizer, in glibc's mtrim.)
TEST(Heap, ReleasesFromManyThreadsAtOnceAtTheStartOfAProcess) {
    constexpr int kRounds = 100;
    constexpr unsigned kThreads = 8;
    int crashed = 0;
    for (int round = 0; round < kRounds; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            pthread_barrier_t together;
            pthread_barrier_init(&together, nullptr, kThreads);
            std::vector<std::thread> threads;
            for (unsigned i = 0; i < kThreads; ++i)
                threads.emplace_back([&] {
                    pthread_barrier_wait(&together);
                    platform::heap::release_free_pages();
                });
            for (auto& thread : threads) thread.join();
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++crashed;
    }
    EXPECT_EQ(crashed, 0) << "of " << kRounds << " rounds";
}

}  // namespace
