/*
 * GLib helpers: one converts a GError into the platform Error and frees it, and SignalConnection
 * holds a signal handler id together with a weak reference to the emitting object, so it can
 * disconnect, block or unblock the handler without keeping the object alive. A handler id of zero
 * marks a connection that holds nothing, and disconnect returns early for it.
 */
#include "platform/gobj/ref.h"
#include "platform/gobj/signal.h"

namespace platform::gobj {

Error error_from(GError* error) {
    // The GError is owned from here on and freed at return, after its message has been copied into
    // the returned Error; a null pointer gives "Unknown error".
    OwnedError owned(error);
    return Error(error ? error->message : "Unknown error");
}

SignalConnection::SignalConnection(gpointer instance, gulong handler_id) : handler_id_(handler_id) {
    g_weak_ref_init(&instance_, instance);
}

SignalConnection::SignalConnection(SignalConnection&& other) noexcept { *this = std::move(other); }

SignalConnection& SignalConnection::operator=(SignalConnection&& other) noexcept {
    if (this == &other) return *this;
    // The handler held so far is dropped before the other's is taken over.
    disconnect();
    // g_weak_ref_get returns a strong reference or null; it is used only to point this weak
    // reference at the same object and is then released.
    gpointer instance = g_weak_ref_get(&other.instance_);
    g_weak_ref_init(&instance_, instance);
    if (instance) g_object_unref(instance);
    // The other connection is left with id 0 and an empty weak reference, so disconnecting it
    // afterwards does nothing.
    handler_id_ = std::exchange(other.handler_id_, 0);
    g_weak_ref_set(&other.instance_, nullptr);
    return *this;
}

void SignalConnection::disconnect() {
    if (handler_id_ == 0) return;
    if (gpointer instance = g_weak_ref_get(&instance_)) {
        // The check skips handlers already removed elsewhere, since GLib warns when asked to
        // disconnect an id it does not know.
        if (g_signal_handler_is_connected(instance, handler_id_)) g_signal_handler_disconnect(instance, handler_id_);
        g_object_unref(instance);
    }
    handler_id_ = 0;
    g_weak_ref_clear(&instance_);
}

void SignalConnection::block() {
    // Does nothing once the object is gone; unblock below works the same way.
    if (gpointer instance = g_weak_ref_get(&instance_)) {
        g_signal_handler_block(instance, handler_id_);
        g_object_unref(instance);
    }
}

void SignalConnection::unblock() {
    if (gpointer instance = g_weak_ref_get(&instance_)) {
        g_signal_handler_unblock(instance, handler_id_);
        g_object_unref(instance);
    }
}

}  // namespace platform::gobj
