/*
 * Tests Job, which runs work on a thread of its own for a component and returns the result to that
 * component as a command message. Runner starts a run on Start, cancels it on Cancel, and logs
 * every progress notice and result it handles, so each test checks the order of events in its log.
 * The tests cover the thread's name, that a run is over once its result is handled, coalesced
 * progress, waking a blocking GIO call through the job's cancellable, and that dropping the
 * component or starting again stops and joins the running work first.
 */
#include "platform/component/job.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <string>
#include <vector>

#include "platform/component/overloaded.h"
#include "platform/fatal/fatal.h"
#include "tests/support/gtk_init.h"
#include "tests/support/main_loop.h"

namespace platform::component {
namespace {

using zyr_test::run_until;

using Work = std::function<std::string(const JobContext<int>&)>;

// Blocks the job's thread until its stop is requested.
void wait_for_stop(const JobContext<int>& job) {
    std::mutex mutex;
    std::condition_variable_any stopped;
    std::unique_lock lock(mutex);
    // The predicate is never true and nothing notifies this local variable, so the wait ends only
    // when the stop token is requested.
    stopped.wait(lock, job.stop_token(), [] { return false; });
}

// Runs one job at a time and logs what reaches its mailbox.
struct Runner {
    using Init = std::vector<std::string>*;
    struct Start {
        Work work;
        // When set, ProgressReady is handed to start; the tests expect it back as the notice that
        // a progress value is waiting.
        bool with_progress = true;
    };
    struct Cancel {};
    using Input = std::variant<Start, Cancel>;
    struct ProgressReady {};
    struct Finished {
        std::string text;
    };
    using CommandOutput = std::variant<ProgressReady, Finished>;

    static GtkWidget* init_root() { return gtk_box_new(GTK_ORIENTATION_VERTICAL, 0); }
    Runner(Init log, GtkWidget*, const ComponentSender<Runner>&) : log(log) {}

    void update(Input msg, const ComponentSender<Runner>& sender) {
        std::visit(Overloaded{
                       [&](Start& start) {
                           // Wraps the test's string-returning work so that its result arrives as
                           // a Finished command message.
                           auto work = [w = std::move(start.work)](const JobContext<int>& job) -> CommandOutput {
                               return Finished{w(job)};
                           };
                           if (start.with_progress)
                               job.start(sender, "zyr_test_job", std::move(work), ProgressReady{});
                           else
                               job.start(sender, "zyr_test_job", std::move(work));
                       },
                       [&](Cancel) {
                           log->push_back("cancel");
                           // Logged before the cancel, so the log shows that the result came after
                           // it.
                           job.cancel();
                       },
                   },
                   msg);
    }
    void update_cmd(CommandOutput msg, const ComponentSender<Runner>&) {
        std::visit(Overloaded{
                       [&](ProgressReady) {
                           // Reads the newest value at the moment the notice is handled; it is
                           // none when the current run has reported nothing.
                           const std::optional<int> p = job.progress();
                           log->push_back("progress " + (p ? std::to_string(*p) : std::string("none")));
                       },
                       [&](Finished& finished) {
                           // The handler may start the next run: the one that sent this is over.
                           log->push_back("result " + finished.text + (job.running() ? " while running" : ""));
                       },
                   },
                   msg);
    }

    std::vector<std::string>* log;
    // The job is a member of the component, so it goes away with the component, as the dropping
    // test relies on.
    Job<int> job;
};

class JobTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zyr_test::init_gtk(); }

    // Launches the runner and starts `work`; returns once the job runs.
    Controller<Runner> launch_running(Work work, bool with_progress = true) {
        auto runner = Builder<Runner>().launch(&log).detach();
        runner.emit(Runner::Start{std::move(work), with_progress});
        // A very short run may finish before running() is checked, so a non-empty log also counts
        // as started.
        EXPECT_TRUE(run_until([&] { return runner.model().job.running() || !log.empty(); }));
        return runner;
    }

    std::vector<std::string> log;
};

TEST_F(JobTest, TheResultComesBackAsACommandMessageFromANamedThreadOfItsOwn) {
    auto runner = launch_running([main = std::this_thread::get_id()](const JobContext<int>&) {
        // The thread carries the name given to start, and the result is produced off the main
        // thread.
        return platform::current_thread_name() + (std::this_thread::get_id() == main ? " on main" : " off main");
    });
    ASSERT_TRUE(run_until([&] { return !log.empty(); }));
    EXPECT_EQ(log, (std::vector<std::string>{"result zyr_test_job off main"}));
    // By the time the result is handled, the run is over.
    EXPECT_FALSE(runner.model().job.running());
}

TEST_F(JobTest, TheRunHasFinishedWhenItsResultIsHandled) {
    auto runner = Builder<Runner>().launch(&log).detach();
    std::vector<std::string> expected;
    // Many short runs: the result of each is handled as soon as the main loop sees it.
    for (int i = 0; i < 20; ++i) {
        // Each run starts only after the previous result was handled, and no result may be logged
        // with " while running".
        runner.emit(Runner::Start{[i](const JobContext<int>&) { return std::to_string(i); }, false});
        ASSERT_TRUE(run_until([&] { return log.size() == expected.size() + 1; }));
        expected.push_back("result " + std::to_string(i));
    }
    EXPECT_EQ(log, expected);
}

TEST_F(JobTest, ProgressKeepsOnlyTheNewestValueAndNeverQueuesAheadOfAnInput) {
    std::promise<void> reported;
    auto runner = launch_running([&reported](const JobContext<int>& job) {
        for (int i = 1; i <= 1000; ++i) job.progress(i);
        reported.set_value();
        wait_for_stop(job);
        return std::string("stopped");
    });
    // The main loop stands still while the job reports a thousand times.
    ASSERT_EQ(reported.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    runner.emit(Runner::Cancel{});
    ASSERT_TRUE(run_until([&] { return log.size() == 3; }));
    EXPECT_EQ(log, (std::vector<std::string>{"progress 1000", "cancel", "result stopped"}));
}

TEST_F(JobTest, CancelWakesABlockingGioCallThroughTheCancellable) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    GError* error = nullptr;
    auto socket = Ref<GSocket>::take(g_socket_new_from_fd(fds[0], &error));
    ASSERT_TRUE(socket) << error->message;

    std::promise<void> reading;
    auto runner = launch_running([&](const JobContext<int>& job) {
        reading.set_value();
        char byte = 0;
        GError* read_error = nullptr;
        // Nothing is ever written: only the cancellable ends this read.
        const gssize n = g_socket_receive(socket.get(), &byte, 1, job.cancellable(), &read_error);
        // The read counts as cancelled only if it failed with G_IO_ERROR_CANCELLED and the stop
        // was also requested.
        const bool cancelled = n < 0 && g_error_matches(read_error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        if (read_error) g_error_free(read_error);
        return std::string(cancelled && job.stop_requested() ? "cancelled" : "read returned");
    });
    ASSERT_EQ(reading.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    runner.emit(Runner::Cancel{});
    ASSERT_TRUE(run_until([&] { return log.size() == 2; }));
    EXPECT_EQ(log, (std::vector<std::string>{"cancel", "result cancelled"}));
    close(fds[1]);
}

TEST_F(JobTest, DroppingTheComponentStopsAndJoinsItsJobSoNothingIsSentAfterIt) {
    std::atomic<bool> returned = false;
    auto runner = launch_running([&returned](const JobContext<int>& job) {
        wait_for_stop(job);
        job.progress(1);
        returned = true;
        return std::string("stopped");
    });
    ASSERT_TRUE(runner.model().job.running());
    // Destroying the component must request the stop and wait for the thread, so that the
    // progress(1) sent after the stop reaches nothing.
    runner.reset();
    // Joined: the thread has returned, so it can send nothing any more.
    EXPECT_TRUE(returned) << "the job's thread must be joined before its component is gone";
}

TEST_F(JobTest, StartingAgainStopsAndJoinsTheRunningWorkWhoseResultComesFirst) {
    std::atomic<bool> first_returned = false;
    auto runner = launch_running([&first_returned](const JobContext<int>& job) {
        wait_for_stop(job);
        job.progress(1);
        first_returned = true;
        return std::string("first stopped");
    });
    // Emitted while the first run waits for its stop; the second work records whether the first
    // had already returned.
    runner.emit(Runner::Start{[&first_returned](const JobContext<int>&) {
                                  return std::string(first_returned ? "second after the first" : "second too early");
                              },
                              false});
    // Waits for the second run's result; the first run's result must be logged before it.
    ASSERT_TRUE(run_until([&] { return !log.empty() && log.back().starts_with("result second"); }));
    // A notice of the first run may come between; it finds the new run's empty slot.
    std::erase(log, "progress none");
    // running() speaks of the job's current run: the second may or may not have
    // returned when the first's result is handled.
    std::replace(log.begin(), log.end(), std::string("result first stopped while running"),
                 std::string("result first stopped"));
    EXPECT_EQ(log, (std::vector<std::string>{"result first stopped", "result second after the first"}));
}

}  // namespace
}  // namespace platform::component
