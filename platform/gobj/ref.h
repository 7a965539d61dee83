// Owning handles for GLib-style references.
//
// Ref<T> holds one reference on a GObject (GTK widgets, GStreamer objects, GIO
// objects). Owned<T, free> holds any pointer released by a free function
// (g_free, gst_caps_unref, g_error_free, ...). Neither is ever copied silently
// into a second owner without taking a reference.
#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

#include "platform/error/error.h"

namespace platform::gobj {

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    ~Ref() { reset(); }

    // Adopts a reference the caller owns (a "transfer full" return value).
    static Ref take(T* object) { return Ref(object); }
    // Adds a reference of our own (a "transfer none" value).
    static Ref ref(T* object) {
        if (object) g_object_ref(object);
        return Ref(object);
    }
    // Takes a floating reference, or adds one when it was already sunk.
    static Ref ref_sink(T* object) {
        if (object) g_object_ref_sink(object);
        return Ref(object);
    }

    Ref(const Ref& other) : object_(other.object_) {
        if (object_) g_object_ref(object_);
    }
    Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    Ref& operator=(Ref other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    // Hands the reference to the caller ("transfer full" parameters).
    [[nodiscard]] T* release() { return std::exchange(object_, nullptr); }
    void reset() {
        if (T* old = std::exchange(object_, nullptr)) g_object_unref(old);
    }
    // The instance as a pointer of a related type (GTK_WIDGET(...) without the cast macros).
    template <class U>
    U* as() const {
        return reinterpret_cast<U*>(object_);
    }

    friend bool operator==(const Ref& a, const Ref& b) { return a.object_ == b.object_; }

private:
    explicit Ref(T* object) : object_(object) {}
    T* object_ = nullptr;
};

template <auto Free>
struct FreeWith {
    template <class T>
    void operator()(T* p) const {
        Free(p);
    }
};

// Owned<GstCaps, gst_caps_unref>, Owned<gchar, g_free>, ...
template <class T, auto Free>
using Owned = std::unique_ptr<T, FreeWith<Free>>;

using OwnedString = Owned<gchar, g_free>;
using OwnedError = Owned<GError, g_error_free>;

// A GError's message as an error value (takes ownership of the GError).
Error error_from(GError* error);

}  // namespace platform::gobj
