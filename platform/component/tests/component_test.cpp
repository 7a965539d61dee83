/*
 * Tests for the component runtime, run on GTK's default main context. Each test launches
 * components through Builder, sends them messages through the controller or its senders, then
 * spins the loop with run_until until a test-owned log reaches the expected length, and compares
 * its entries. Handlers only push strings into that log, so the order of entries is the order in
 * which messages were handled. Recorder covers inputs, outputs and every kind of command; Parent
 * receives forwarded outputs; Dialog, Toggle and Window cover shutdown and teardown; the last
 * tests cover message names and the fatal path of sending into a component that is gone.
 */
#include "platform/component/component.h"

#include <gtest/gtest.h>

#include "platform/component/message_name.h"

#include "platform/gobj/signal.h"
#include "tests/support/gtk_init.h"
#include "tests/support/main_loop.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace platform::component {
namespace {

using zyr_test::run_until;

// Records what it handles and what view() saw, and can queue to itself,
// report outputs and start commands.
struct Recorder {
    using Init = std::vector<std::string>*;
    struct Note {
        std::string text;
    };
    // The handler queues a Note to its own component before logging, so "<text> (queued)" lands
    // behind every message that was already waiting.
    struct QueueSelf {
        std::string text;
    };
    // Turns into a Said output, which goes wherever forward() sends it; without a forward, nothing
    // is logged.
    struct Report {
        std::string text;
    };
    // Its result names the thread the command body ran on; the test expects a thread other than
    // the main one.
    struct StartCommand {
        std::string text;
    };
    struct StartWorker {
        std::string text;
    };
    // The spawned command sends `count` results through one Sender<Done>, each one handled
    // separately by update_cmd.
    struct StartSpawn {
        int count;
    };
    // A detached thread of the component's own sends `count` results through command_sender().
    struct StartThread {
        int count;
    };
    using Input = std::variant<Note, QueueSelf, Report, StartCommand, StartThread, StartWorker, StartSpawn>;
    // The only Output; a forward() closure maps it to the parent's input.
    struct Said {
        std::string text;
    };
    using Output = Said;
    // The result type of every command kind; results reach update_cmd, not update.
    struct Done {
        std::string text;
    };
    using CommandOutput = Done;

    static GtkWidget* init_root() { return gtk_box_new(GTK_ORIENTATION_VERTICAL, 0); }

    // The log belongs to the test and must outlive the component.
    Recorder(Init log, GtkWidget*, const ComponentSender<Recorder>&) : log(log) {}

    void update(Input msg, const ComponentSender<Recorder>& sender) {
        if (auto* note = std::get_if<Note>(&msg)) {
            log->push_back("input " + note->text);
        } else if (auto* self = std::get_if<QueueSelf>(&msg)) {
            // input() only queues the message: "input b" is logged first and the Note is handled
            // on a later dispatch.
            sender.input(Note{self->text + " (queued)"});
            log->push_back("input " + self->text);
        } else if (auto* report = std::get_if<Report>(&msg)) {
            sender.output(Said{report->text});
        } else if (auto* start = std::get_if<StartCommand>(&msg)) {
            // The main thread's id is taken here, while update runs, and compared inside the
            // command body wherever that body runs.
            sender.oneshot_command([text = start->text, main = std::this_thread::get_id()] {
                return Done{text +
                            (std::this_thread::get_id() == main ? " on the main thread" : " off the main thread")};
            });
        } else if (auto* worker = std::get_if<StartWorker>(&msg)) {
            sender.worker_command([text = worker->text, main = std::this_thread::get_id()] {
                return Done{text +
                            (std::this_thread::get_id() == main ? " on the main thread" : " off the main thread")};
            });
        } else if (auto* spawn = std::get_if<StartSpawn>(&msg)) {
            // try_send reports failure instead of stopping; its result is ignored here.
            sender.spawn_command([count = spawn->count](const Sender<Done>& out) {
                for (int i = 0; i < count; ++i) out.try_send(Done{"spawned " + std::to_string(i)});
            });
        } else if (auto* thread = std::get_if<StartThread>(&msg)) {
            // A thread of the component's own, sending several results.
            std::thread([out = sender.command_sender(), count = thread->count] {
                for (int i = 0; i < count; ++i) out.send(Done{"worker " + std::to_string(i)});
            }).detach();
        }
    }
    // The prefix "command " tells command results apart from inputs in the shared log.
    void update_cmd(Done done, const ComponentSender<Recorder>&) { log->push_back("command " + done.text); }
    // Counted once per handled message: the first test sends four messages and expects four views.
    void view() { ++views; }

    std::vector<std::string>* log;
    int views = 0;
};

// What the forward closure makes of each Said.
struct ParentMsg {
    std::string text;
};

// Logs into the same vector as the child, so parent and child entries can be ordered against each
// other.
struct Parent {
    using Init = std::vector<std::string>*;
    using Input = ParentMsg;
    static GtkWidget* init_root() { return gtk_box_new(GTK_ORIENTATION_VERTICAL, 0); }
    Parent(Init log, GtkWidget*, const ComponentSender<Parent>&) : log(log) {}
    void update(ParentMsg msg, const ComponentSender<Parent>&) { log->push_back("parent " + msg.text); }
    std::vector<std::string>* log;
};

class ComponentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zyr_test::init_gtk(); }
};

// Three sends, then nothing is logged until the loop runs. "b (queued)" is pushed while "c"
// already waits, so it is handled fourth. With one view after each message, the total is 4.
TEST_F(ComponentTest, InputsAreHandledInOrderOnlyFromTheMainLoopWithAViewAfterEach) {
    std::vector<std::string> log;
    auto child = Builder<Recorder>().launch(&log).detach();
    child.emit(Recorder::Note{"a"});
    child.emit(Recorder::QueueSelf{"b"});
    child.emit(Recorder::Note{"c"});
    EXPECT_TRUE(log.empty()) << "a send must not run the handler on the spot";

    ASSERT_TRUE(run_until([&] { return log.size() == 4; }));
    EXPECT_EQ(log, (std::vector<std::string>{"input a", "input b", "input c", "input b (queued)"}));
    EXPECT_EQ(child.model().views, 4);
}

TEST_F(ComponentTest, OneMessageIsHandledPerDispatch) {
    std::vector<std::string> log;
    auto child = Builder<Recorder>().launch(&log).detach();
    for (int i = 0; i < 3; ++i) child.emit(Recorder::Note{std::to_string(i)});
    // One non-blocking iteration of the default context handles exactly one of the three queued
    // messages.
    g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(log.size(), 1u);
    ASSERT_TRUE(run_until([&] { return log.size() == 3; }));
}

// Each phase waits for the previous phase's results, so the log order does not depend on which
// command thread finishes first.
TEST_F(ComponentTest, CommandResultsShareTheMailboxWithInputsInArrivalOrder) {
    std::vector<std::string> log;
    auto child = Builder<Recorder>().launch(&log).detach();
    child.emit(Recorder::StartThread{3});
    ASSERT_TRUE(run_until([&] { return log.size() == 3; }));
    EXPECT_EQ(log, (std::vector<std::string>{"command worker 0", "command worker 1", "command worker 2"}));

    log.clear();
    child.emit(Recorder::StartCommand{"pool"});
    ASSERT_TRUE(run_until([&] { return log.size() == 1; }));
    child.emit(Recorder::StartWorker{"worker"});
    ASSERT_TRUE(run_until([&] { return log.size() == 2; }));
    child.emit(Recorder::StartSpawn{2});
    ASSERT_TRUE(run_until([&] { return log.size() == 4; }));
    EXPECT_EQ(log, (std::vector<std::string>{"command pool off the main thread", "command worker off the main thread",
                                             "command spawned 0", "command spawned 1"}));
}

// Four threads send 50 notes each, 200 in all. How the threads interleave is left open; only each
// thread's own order is checked.
TEST_F(ComponentTest, SendsFromManyThreadsKeepEachThreadsOrder) {
    std::vector<std::string> log;
    auto child = Builder<Recorder>().launch(&log).detach();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([sender = child.sender(), t] {
            for (int i = 0; i < 50; ++i) sender.send(Recorder::Note{std::to_string(t) + ":" + std::to_string(i)});
        });
    for (auto& thread : threads) thread.join();
    ASSERT_TRUE(run_until([&] { return log.size() == 200; }));
    // next[t] is the index expected from thread t in its next entry.
    std::vector<int> next(4, 0);
    for (const auto& entry : log) {
        // "input " has six characters, so index 6 is the thread digit: "input 2:17"[6] is '2'.
        // This works only while there are fewer than ten threads.
        const int t = entry[6] - '0';
        EXPECT_EQ(entry, "input " + std::to_string(t) + ":" + std::to_string(next[t]));
        ++next[t];
    }
}

TEST_F(ComponentTest, OutputsAreForwardedIntoOneParentInputEach) {
    std::vector<std::string> log;
    auto parent = Builder<Parent>().launch(&log).detach();
    // Each Said becomes a ParentMsg in the parent's mailbox, in the order the outputs were sent.
    auto child = Builder<Recorder>().launch(&log).forward(
        parent.sender(), [](Recorder::Said said) { return ParentMsg{"got " + said.text}; });
    child.emit(Recorder::Report{"one"});
    child.emit(Recorder::Report{"two"});
    ASSERT_TRUE(run_until([&] { return log.size() == 2; }));
    EXPECT_EQ(log, (std::vector<std::string>{"parent got one", "parent got two"}));
}

// The parent is dropped before the child reports. The forwarded output is lost without a fatal
// error, and the child still handles its next input.
TEST_F(ComponentTest, ForwardingEndsQuietlyWhenTheParentIsGone) {
    std::vector<std::string> log;
    auto parent = Builder<Parent>().launch(&log).detach();
    auto child = Builder<Recorder>().launch(&log).forward(parent.sender(),
                                                          [](Recorder::Said said) { return ParentMsg{said.text}; });
    parent.reset();
    child.emit(Recorder::Report{"lost"});
    child.emit(Recorder::Note{"still alive"});
    // Messages are handled in order, so once "still alive" is logged the Report has already been
    // handled and produced nothing.
    ASSERT_TRUE(run_until([&] { return log.size() == 1; }));
    EXPECT_EQ(log, (std::vector<std::string>{"input still alive"}));
}

// A message sent from the constructor waits in the mailbox and is handled only after the
// constructor has returned.
TEST_F(ComponentTest, MessagesQueuedDuringInitAreHandledAfterIt) {
    struct Eager {
        using Init = std::vector<std::string>*;
        using Input = std::string;
        static GtkWidget* init_root() { return gtk_label_new(""); }
        Eager(Init log, GtkWidget*, const ComponentSender<Eager>& sender) : log(log) {
            // Queued before "init" is logged, yet handled after it.
            sender.input("first");
            log->push_back("init");
        }
        void update(std::string text, const ComponentSender<Eager>&) { log->push_back(text); }
        std::vector<std::string>* log;
    };
    std::vector<std::string> log;
    auto eager = Builder<Eager>().launch(&log).detach();
    ASSERT_TRUE(run_until([&] { return log.size() == 2; }));
    EXPECT_EQ(log, (std::vector<std::string>{"init", "first"}));
}

// try_send and try_emit return false once the component is gone, where the death tests below show
// that send and emit are fatal.
TEST_F(ComponentTest, TrySendIntoAGoneComponentReportsFalse) {
    std::vector<std::string> log;
    auto child = Builder<Recorder>().launch(&log).detach();
    Sender<Recorder::Input> sender = child.sender();
    EXPECT_TRUE(sender.try_send(Recorder::Note{"x"}));
    child.reset();
    // Resetting the controller closes the sender's mailbox at once, without running the loop.
    EXPECT_TRUE(sender.is_closed());
    EXPECT_FALSE(sender.try_send(Recorder::Note{"y"}));
    EXPECT_FALSE(child.try_emit(Recorder::Note{"z"}));
}

TEST_F(ComponentTest, ShutdownRunsBeforeTheComponentGoesAndAWindowRootIsDestroyed) {
    struct Dialog {
        using Init = bool*;
        using Input = NoMessage;
        using Root = GtkWindow;
        static GtkWindow* init_root() { return GTK_WINDOW(gtk_window_new()); }
        Dialog(Init flag, GtkWindow*, const ComponentSender<Dialog>&) : shut_down(flag) {}
        void update(NoMessage, const ComponentSender<Dialog>&) {}
        void shutdown() { *shut_down = true; }
        bool* shut_down;
    };
    bool shut_down = false;
    auto dialog = Builder<Dialog>().launch(&shut_down).detach();
    GtkWindow* window = dialog.widget();
    // A weak reference tells whether the root window was finalised, without keeping it alive.
    GWeakRef weak;
    g_weak_ref_init(&weak, window);
    dialog.reset();
    EXPECT_TRUE(shut_down);
    // g_weak_ref_get returns a strong reference or NULL; a non-null result is released below.
    GObject* still = static_cast<GObject*>(g_weak_ref_get(&weak));
    EXPECT_EQ(still, nullptr) << "the root window must be destroyed with its component";
    if (still) g_object_unref(still);
    g_weak_ref_clear(&weak);
}

// A child whose root sits in its parent's window and whose handler sends on
// every change of its toggle button.
struct Toggle {
    struct Init {
        std::string name;
        std::vector<std::string>* log;
    };
    using Input = bool;
    static GtkWidget* init_root() { return gtk_toggle_button_new(); }
    // The component keeps its own reference to the root, so shutdown can still reach the button.
    Toggle(Init init, GtkWidget* root, const ComponentSender<Toggle>& sender)
        : name(init.name), log(init.log), button(Ref<GtkWidget>::ref(root)) {
        toggled =
            gobj::connect(root, "notify::active", [input = sender.input_sender()](GtkToggleButton* b, GParamSpec*) {
                input.send(gtk_toggle_button_get_active(b));
            });
    }
    void update(bool, const ComponentSender<Toggle>&) {}
    void shutdown() {
        log->push_back("shut down " + name);
        // Widgets may still change here: the mailbox stays open until the component is gone.
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button.get()), TRUE);
    }
    std::string name;
    std::vector<std::string>* log;
    Ref<GtkWidget> button;
    gobj::SignalConnection toggled;
};

// A parent whose two Toggle children are built in member order, first before second.
struct Window {
    using Init = std::vector<std::string>*;
    using Input = NoMessage;
    using Root = GtkWindow;
    static GtkWindow* init_root() { return GTK_WINDOW(gtk_window_new()); }
    Window(Init log, GtkWindow* root, const ComponentSender<Window>&)
        : log(log),
          first(Builder<Toggle>().launch({"first", log}).detach()),
          second(Builder<Toggle>().launch({"second", log}).detach()) {
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_box_append(GTK_BOX(box), first.widget());
        gtk_box_append(GTK_BOX(box), second.widget());
        gtk_window_set_child(root, box);
        // Presenting the window lets the test wait until it is mapped before tearing it down.
        gtk_window_present(root);
    }
    void update(NoMessage, const ComponentSender<Window>&) {}
    void shutdown() { log->push_back("shut down window"); }
    std::vector<std::string>* log;
    // Members are destroyed in reverse order of declaration, so "second" shuts down before
    // "first", and both after the Window's own shutdown.
    Controller<Toggle> first;
    Controller<Toggle> second;
};

TEST_F(ComponentTest, TeardownTakesChildrenInReverseOrderOfCreation) {
    std::vector<std::string> log;
    auto window = Builder<Window>().launch(&log).detach();
    // Teardown is tested on a window that is actually shown.
    ASSERT_TRUE(run_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window.widget())); }));
    window.reset();
    EXPECT_EQ(log, (std::vector<std::string>{"shut down window", "shut down second", "shut down first"}));
}

namespace names {
// One type directly in a namespace and one nested in a class, to check that every scope is
// stripped.
struct Seek {};
struct Outer {
    struct Inner {};
};
}  // namespace names

TEST(MessageNameTest, IsTheTypesOwnNameWithoutItsScopes) {
    static_assert(message_name_v<names::Seek> == "Seek");
    static_assert(message_name_v<names::Outer::Inner> == "Inner");
    // An anonymous namespace and a class scope on the way.
    static_assert(message_name_v<Recorder::StartThread> == "StartThread");
    const Recorder::Input input = Recorder::QueueSelf{"x"};
    // The runtime path: std::visit picks the name of the alternative the variant holds.
    EXPECT_EQ(message_name(input), "QueueSelf");
}

using ComponentDeathTest = ComponentTest;

TEST_F(ComponentDeathTest, SendIntoAGoneComponentIsFatal) {
    // The threadsafe style re-runs the test binary for the death statement, which suits a process
    // that already has GLib and GTK threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::vector<std::string> log;
    auto child = Builder<Recorder>().launch(&log).detach();
    Sender<Recorder::Input> sender = child.sender();
    child.reset();
    // The '?' is escaped because EXPECT_DEATH matches the message as a regular expression.
    EXPECT_DEATH(sender.send(Recorder::Note{"late"}),
                 "The runtime of the component was shutdown. Maybe you accidentally dropped a controller\\?");
}

TEST_F(ComponentDeathTest, EmitThroughAResetControllerIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::vector<std::string> log;
    auto child = Builder<Recorder>().launch(&log).detach();
    child.reset();
    EXPECT_DEATH(child.emit(Recorder::Note{"late"}), "Maybe you accidentally dropped a controller");
}

}  // namespace
}  // namespace platform::component
