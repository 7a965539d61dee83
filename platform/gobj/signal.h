// Signal connections that disconnect themselves.
//
// A SignalConnection disconnects its handler when it goes out of scope, unless
// the instance is already gone. connect() takes any C++ callable whose
// parameters match the signal's C signature (without the trailing user data).
#pragma once

#include <glib-object.h>

#include <type_traits>
#include <utility>

namespace platform::gobj {

class SignalConnection {
public:
    SignalConnection() = default;
    SignalConnection(gpointer instance, gulong handler_id);
    ~SignalConnection() { disconnect(); }

    SignalConnection(SignalConnection&& other) noexcept;
    SignalConnection& operator=(SignalConnection&& other) noexcept;
    SignalConnection(const SignalConnection&) = delete;
    SignalConnection& operator=(const SignalConnection&) = delete;

    void disconnect();
    void block();
    void unblock();
    bool connected() const { return handler_id_ != 0; }

private:
    GWeakRef instance_{};
    gulong handler_id_ = 0;
};

namespace detail {

template <class F, class Sig>
struct Trampoline;

template <class F, class R, class C, class... Args>
struct Trampoline<F, R (C::*)(Args...) const> {
    static R call(Args... args, gpointer data) { return (*static_cast<F*>(data))(args...); }
};
template <class F, class R, class C, class... Args>
struct Trampoline<F, R (C::*)(Args...)> {
    static R call(Args... args, gpointer data) { return (*static_cast<F*>(data))(args...); }
};

template <class F>
void destroy_callable(gpointer data, GClosure*) {
    delete static_cast<F*>(data);
}

}  // namespace detail

// connect(button, "clicked", [this](GtkButton*) { ... });
template <class F>
[[nodiscard]] SignalConnection connect(gpointer instance, const char* signal, F&& callable,
                                       GConnectFlags flags = GConnectFlags(0)) {
    using Fn = std::decay_t<F>;
    auto* heap = new Fn(std::forward<F>(callable));
    const gulong id =
        g_signal_connect_data(instance, signal, G_CALLBACK((&detail::Trampoline<Fn, decltype(&Fn::operator())>::call)),
                              heap, detail::destroy_callable<Fn>, flags);
    return SignalConnection(instance, id);
}

}  // namespace platform::gobj
