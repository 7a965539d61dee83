/*
 * Death tests for fatal(): the default record format, a custom hook, uncaught exceptions through
 * the terminate handler, and how thread names are kept.
 */
#include "platform/fatal/fatal.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

void record_to_stderr(const platform::PanicInfo& info) {
    fprintf(stderr, "hook saw '%.*s' on %.*s\n", static_cast<int>(info.message.size()), info.message.data(),
            static_cast<int>(info.thread_name.size()), info.thread_name.data());
}

TEST(FatalDeathTest, AbortsWithTheMessage) {
    EXPECT_DEATH(platform::fatal("Cannot get the GDK default display"),
                 "Thread 'main' panicked at 'Cannot get the GDK default display'");
}

TEST(FatalDeathTest, HandsTheMessageToTheHook) {
    // The hook is set inside the death statement, so only the child process that dies uses it.
    EXPECT_DEATH(
        {
            platform::set_panic_hook(record_to_stderr);
            platform::fatal("boom");
        },
        "hook saw 'boom' on main");
}

TEST(FatalDeathTest, UncaughtExceptionIsFatal) {
    EXPECT_DEATH(
        {
            platform::install_terminate_handler();
            // Thrown on a thread of its own, so that no test framework catches it.
            std::thread([] { throw std::runtime_error("bad"); }).join();
        },
        "Uncaught exception: bad");
}

TEST(ThreadName, FullNameIsKeptWhileTheKernelGetsFifteenBytes) {
    std::string seen, kernel;
    std::thread([&] {
        platform::set_current_thread_name("zyr_playlist_pool");
        seen = platform::current_thread_name();
        char buffer[32] = {};
        // Reads the kernel's copy of the name, which set_current_thread_name cut to 15 bytes.
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        kernel = buffer;
    }).join();
    EXPECT_EQ(seen, "zyr_playlist_pool");
    EXPECT_EQ(kernel, "zyr_playlist_po");
}

TEST(ThreadName, UnnamedThread) {
    std::string seen;
    // A new thread that never named itself is not the main thread, so it reads "<unnamed>".
    std::thread([&] { seen = platform::current_thread_name(); }).join();
    EXPECT_EQ(seen, "<unnamed>");
}

}  // namespace
