// Message-driven UI components on GTK 4.
//
// A component owns its widgets and its state. It reacts to three kinds of
// messages, each a std::variant of small structs or an enum class:
//   Input          what others (and the component itself) ask of it,
//   Output         what it reports to its parent,
//   CommandOutput  results of work that ran off the main thread.
// Inputs and command results share one mailbox, so they are handled in the
// order they arrived, one per main-loop dispatch, always on the GTK main thread.
// After each of them the runtime calls view() so the widgets show the new state.
//
// A component type C declares:
//
//   struct Counter {
//       using Init = int;                                      // launch payload
//       struct Increment {};
//       struct Reset {};
//       using Input = std::variant<Increment, Reset>;
//       struct Changed { int value; };
//       using Output = Changed;                                // optional (no outputs)
//       using CommandOutput = int;                             // optional (no commands)
//       using Root = GtkBox;                                   // optional (GtkWidget)
//
//       // A new root: a floating widget, a window or a GObject in a full reference
//       // (GtkFileChooserNative); the runtime keeps it alive with the component.
//       static GtkBox* init_root() { return GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0)); }
//       Counter(int start, GtkBox* root, const ComponentSender<Counter>& sender)
//           : value(start), label(Ref<GtkLabel>::ref_sink(GTK_LABEL(gtk_label_new("")))) {
//           gtk_box_append(root, GTK_WIDGET(label.get()));
//           view();  // nothing calls view() before the first message
//       }
//       void update(Input msg, const ComponentSender<Counter>& sender) {
//           // One handler per message (overloaded.h): a message left out does not compile.
//           std::visit(Overloaded{
//               [&](Increment) {
//                   ++value;
//                   sender.output(Changed{value});
//               },
//               // Work that may block runs on the background pool; its result
//               // comes back through update_cmd.
//               [&](Reset) { sender.oneshot_command([] { return load_start_value(); }); },
//           }, msg);
//       }
//       void update_cmd(int start, const ComponentSender<Counter>&) { value = start; }  // with CommandOutput
//       void view() { gtk_label_set_text(label.get(), std::to_string(value).c_str()); }  // optional
//       void shutdown() {}                                     // optional, before teardown
//
//       int value;
//       Ref<GtkLabel> label;  // keep strong references to every widget you touch later
//   };
//
// A parent launches it, forwards its outputs into exactly one parent message
// each, and keeps the controller for as long as the child should live:
//
//   Controller<Counter> counter = Builder<Counter>()
//       .launch(0)
//       .forward(sender.input_sender(), [](Counter::Output o) { return ParentMsg{CounterChanged{o.value}}; });
//   gtk_box_append(box, GTK_WIDGET(counter.widget()));
//   counter.emit(Counter::Increment{});
//   int now = counter.model().value;  // read access, main thread only
//
// Rules that keep this sound:
// - Launching, reading models and dropping controllers happen on the main
//   thread; handlers must not throw (an exception that reaches the main loop is fatal).
// - A send only queues. It is safe from any thread and never runs a handler on
//   the spot, so a handler may queue to its own component ("handled after the
//   current message") and main-thread state is never entered twice.
// - Sending into a component whose runtime is gone is fatal ("The runtime of the
//   component was shutdown. Maybe you accidentally dropped a controller?");
//   try_send drops the message instead and reports false.
// - Dropping a Controller tears the component down: shutdown(), then the
//   component object itself (its widget references and SignalConnections, and so
//   its own children, in reverse order of declaration), then a root window is
//   destroyed, and only then the mailbox closes. Declare children in creation
//   order and they go in reverse. Keep every signal connection in the component
//   (platform::gobj::connect returns one): a handler left connected to a widget
//   that outlives its component sends into a closed mailbox, which is fatal.
// - A forward runs on the main loop and never blocks; it ends when the child
//   is gone or a send into the parent fails (the parent is gone).
//
// Beside this header: item_list.h (rows of item components with stable
// EntryIndex handles), file_dialogs.h (open-file and save-file dialogs),
// application.h (running an AdwApplication with a root component),
// background.h (the worker thread and blocking pool that commands run on),
// job.h (long work a component owns, cancelled and joined with it),
// overloaded.h (an exhaustive std::visit over one handler per message) and
// message_name.h (a message's name for the log, from its type).
#pragma once

#include <gtk/gtk.h>

#include <concepts>
#include <functional>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/component/background.h"
#include "platform/component/mailbox.h"
#include "platform/gobj/ref.h"

namespace platform::component {

using platform::gobj::Ref;

// Stands in for the Output or CommandOutput of a component that has none.
struct NoMessage {};

inline constexpr std::string_view runtime_shutdown_message =
    "The runtime of the component was shutdown. Maybe you accidentally dropped a controller?";

namespace detail {

[[noreturn]] void runtime_gone();

template <class M>
class Inbox {
public:
    virtual ~Inbox() = default;
    virtual bool push(M&& message) = 0;
    virtual bool closed() const = 0;
};

// Puts an M into a mailbox of a wider message type as alternative I.
template <class M, class Envelope, std::size_t I>
class EnvelopeInbox final : public Inbox<M> {
public:
    explicit EnvelopeInbox(std::shared_ptr<Mailbox<Envelope>> box) : box_(std::move(box)) {}
    bool push(M&& message) override { return box_->push(Envelope(std::in_place_index<I>, std::move(message))); }
    bool closed() const override { return box_->closed(); }

private:
    std::shared_ptr<Mailbox<Envelope>> box_;
};

template <class M>
class DirectInbox final : public Inbox<M> {
public:
    explicit DirectInbox(std::shared_ptr<Mailbox<M>> box) : box_(std::move(box)) {}
    bool push(M&& message) override { return box_->push(std::move(message)); }
    bool closed() const override { return box_->closed(); }

private:
    std::shared_ptr<Mailbox<M>> box_;
};

}  // namespace detail

// A cheap, copyable handle that queues messages into one mailbox, from any thread.
template <class M>
class Sender {
public:
    Sender() = default;
    explicit Sender(std::shared_ptr<detail::Inbox<M>> inbox) : inbox_(std::move(inbox)) {}

    // Queues the message; fatal when the receiving runtime is gone.
    void send(M message) const {
        if (!try_send(std::move(message))) detail::runtime_gone();
    }
    // Queues the message; false (message dropped) when the receiving runtime is gone.
    bool try_send(M message) const { return inbox_ && inbox_->push(std::move(message)); }
    bool is_closed() const { return !inbox_ || inbox_->closed(); }

private:
    std::shared_ptr<detail::Inbox<M>> inbox_;
};

namespace detail {

template <class C>
struct OutputType {
    using type = NoMessage;
};
template <class C>
    requires requires { typename C::Output; }
struct OutputType<C> {
    using type = typename C::Output;
};
template <class C>
struct CommandType {
    using type = NoMessage;
};
template <class C>
    requires requires { typename C::CommandOutput; }
struct CommandType<C> {
    using type = typename C::CommandOutput;
};
template <class C>
struct RootType {
    using type = GtkWidget;
};
template <class C>
    requires requires { typename C::Root; }
struct RootType<C> {
    using type = typename C::Root;
};

}  // namespace detail

template <class C>
using InputOf = typename C::Input;
template <class C>
using OutputOf = typename detail::OutputType<C>::type;
template <class C>
using CommandOutputOf = typename detail::CommandType<C>::type;
template <class C>
using RootOf = typename detail::RootType<C>::type;

// What a component's handlers get to talk to the world with.
template <class C>
class ComponentSender {
public:
    using Input = InputOf<C>;
    using Output = OutputOf<C>;
    using CommandOutput = CommandOutputOf<C>;

    ComponentSender(Sender<Input> input, Sender<Output> output, Sender<CommandOutput> command)
        : input_(std::move(input)), output_(std::move(output)), command_(std::move(command)) {}

    // Queues into the component's own input: handled after the current message.
    // Fatal when the runtime is gone.
    void input(Input message) const { input_.send(std::move(message)); }
    const Sender<Input>& input_sender() const { return input_; }

    // Reports to the parent; false when nobody forwards the outputs (any more).
    bool output(Output message) const { return output_.try_send(std::move(message)); }
    const Sender<Output>& output_sender() const { return output_; }

    // Where command results go; a thread of the component's own sends through it.
    const Sender<CommandOutput>& command_sender() const { return command_; }

    // Runs `work` (() -> CommandOutput) on the background pool and queues its
    // result. A result that arrives after the component is gone is dropped.
    template <class F>
    void oneshot_command(F&& work) const {
        background::spawn_blocking([work = std::forward<F>(work), out = command_]() mutable { out.try_send(work()); });
    }

    // Runs `work` (void(const Sender<CommandOutput>&)) on the background pool;
    // it may send any number of results (try_send: the component may be gone).
    template <class F>
    void spawn_command(F&& work) const {
        background::spawn_blocking([work = std::forward<F>(work), out = command_]() mutable { work(out); });
    }

    // Like oneshot_command, on the runtime's single worker thread: for short
    // jobs that must run one after another.
    template <class F>
    void worker_command(F&& work) const {
        background::spawn([work = std::forward<F>(work), out = command_]() mutable { out.try_send(work()); });
    }

private:
    Sender<Input> input_;
    Sender<Output> output_;
    Sender<CommandOutput> command_;
};

namespace detail {

// Destroys a root window or native dialog that is still alive.
void destroy_root(GObject* root);
void set_transient_for(GObject* root, GtkWindow* parent);
// Our reference on a new root: a floating widget is sunk, a window (owned by
// GTK's list of toplevels) gets a reference of ours, anything else is a full
// reference handed over.
Ref<GObject> adopt_root(gpointer root);

// The running component: its object, its root, its mailbox and its output channel.
template <class C>
class Runtime {
public:
    using Input = InputOf<C>;
    using Output = OutputOf<C>;
    using CommandOutput = CommandOutputOf<C>;
    using Root = RootOf<C>;
    using Envelope = std::variant<Input, CommandOutput>;

    // With a group, the mailbox and the output channel take their turns in it
    // rather than with GSources of their own.
    explicit Runtime(Ref<GObject> root, std::shared_ptr<MailboxGroup> group = nullptr)
        : root_(std::move(root)),
          mailbox_(std::make_shared<Mailbox<Envelope>>(group)),
          outputs_(std::make_shared<Mailbox<Output>>(group)),
          sender_(Sender<Input>(std::make_shared<EnvelopeInbox<Input, Envelope, 0>>(mailbox_)),
                  Sender<Output>(std::make_shared<DirectInbox<Output>>(outputs_)),
                  Sender<CommandOutput>(std::make_shared<EnvelopeInbox<CommandOutput, Envelope, 1>>(mailbox_))) {}

    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Builds the component with `make(Root*, const ComponentSender<C>&)` and starts its mailbox.
    template <class Make>
    void start(Make&& make) {
        component_ = make(root(), sender_);
        mailbox_->start([this](Envelope message) { handle(std::move(message)); });
    }

    // Hands every output to `deliver` on the main loop; the forward ends (and
    // later outputs are dropped) once `deliver` returns false.
    void forward_outputs(std::function<bool(Output)> deliver) {
        Mailbox<Output>* box = outputs_.get();
        outputs_->start([box, deliver = std::move(deliver)](Output message) {
            if (!deliver(std::move(message))) box->close();
        });
    }
    void drop_outputs() { outputs_->close(); }

    ~Runtime() {
        if (component_) {
            if constexpr (requires(C & c) { c.shutdown(); }) component_->shutdown();
            component_.reset();
        }
        destroy_root(root_.get());
        mailbox_->close();
        outputs_->close();
    }

    Root* root() const { return reinterpret_cast<Root*>(root_.get()); }
    const C& model() const { return *component_; }
    const ComponentSender<C>& sender() const { return sender_; }

private:
    void handle(Envelope message) {
        if (message.index() == 0) {
            component_->update(std::move(std::get<0>(message)), sender_);
        } else if constexpr (!std::is_same_v<CommandOutput, NoMessage>) {
            component_->update_cmd(std::move(std::get<1>(message)), sender_);
        }
        if constexpr (requires(C & c) { c.view(); }) component_->view();
    }

    Ref<GObject> root_;
    std::shared_ptr<Mailbox<Envelope>> mailbox_;
    std::shared_ptr<Mailbox<Output>> outputs_;
    ComponentSender<C> sender_;
    std::unique_ptr<C> component_;
};

}  // namespace detail

// A parent's handle on a running child: its input sender, its root widget and
// read access to its model. Dropping it shuts the child down.
template <class C>
class Controller {
public:
    Controller() = default;
    explicit Controller(std::unique_ptr<detail::Runtime<C>> runtime) : runtime_(std::move(runtime)) {}

    // A sender into a controller that was reset (or never launched) is closed.
    const Sender<InputOf<C>>& sender() const {
        static const Sender<InputOf<C>> closed;
        return runtime_ ? runtime_->sender().input_sender() : closed;
    }
    // Where the child's command results go; lets a test play a child's events.
    const Sender<CommandOutputOf<C>>& command_sender() const { return runtime_->sender().command_sender(); }
    // Queues an input; fatal when the child is gone.
    void emit(InputOf<C> message) const { sender().send(std::move(message)); }
    // Queues an input; false (message dropped) when the child is gone.
    bool try_emit(InputOf<C> message) const { return sender().try_send(std::move(message)); }
    RootOf<C>* widget() const { return runtime_->root(); }
    // The child's state; read it on the main thread, between messages.
    const C& model() const { return runtime_->model(); }
    explicit operator bool() const { return runtime_ != nullptr; }
    // Tears the child down now rather than when the controller goes.
    void reset() { runtime_.reset(); }

private:
    std::unique_ptr<detail::Runtime<C>> runtime_;
};

// A launched component whose outputs are not yet connected (they wait in its
// output channel). Turn it into a Controller with forward() or detach().
template <class C>
class Connector {
public:
    explicit Connector(std::unique_ptr<detail::Runtime<C>> runtime) : runtime_(std::move(runtime)) {}

    // Each output becomes exactly one message of the parent, by `map`, sent
    // with try_send on the main loop; the forward ends when either side is gone.
    template <class P, class F>
        requires std::convertible_to<std::invoke_result_t<F&, OutputOf<C>>, P>
    [[nodiscard]] Controller<C> forward(Sender<P> parent, F map) && {
        runtime_->forward_outputs([parent = std::move(parent), map = std::move(map)](OutputOf<C> output) mutable {
            return parent.try_send(P(map(std::move(output))));
        });
        return Controller<C>(std::move(runtime_));
    }

    // Nobody listens: outputs are dropped.
    [[nodiscard]] Controller<C> detach() && {
        runtime_->drop_outputs();
        return Controller<C>(std::move(runtime_));
    }

    const Sender<InputOf<C>>& sender() const { return runtime_->sender().input_sender(); }
    RootOf<C>* widget() const { return runtime_->root(); }

private:
    std::unique_ptr<detail::Runtime<C>> runtime_;
};

// Creates the root first (C::init_root()), so a parent can place or configure
// it before the component is built from its payload.
template <class C>
class Builder {
public:
    Builder() : root_(detail::adopt_root(C::init_root())) {}

    // Makes a root window or native dialog transient for (and modal over) `parent`'s window.
    Builder& transient_for(GtkWindow* parent) & {
        detail::set_transient_for(root_.get(), parent);
        return *this;
    }
    Builder&& transient_for(GtkWindow* parent) && { return std::move(transient_for(parent)); }

    RootOf<C>* widget() const { return reinterpret_cast<RootOf<C>*>(root_.get()); }

    // Builds the component from `init` on the main thread and starts its mailbox.
    [[nodiscard]] Connector<C> launch(typename C::Init init) && {
        auto runtime = std::make_unique<detail::Runtime<C>>(std::move(root_));
        runtime->start([&init](RootOf<C>* root, const ComponentSender<C>& sender) {
            return std::make_unique<C>(std::move(init), root, sender);
        });
        return Connector<C>(std::move(runtime));
    }

private:
    Ref<GObject> root_;
};

}  // namespace platform::component
