// A value that is set once and then read without locks.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>

namespace platform {

template <class T>
class OnceCell {
public:
    // Stores the value unless one is there already; returns whether it was stored.
    bool set(T value) {
        std::lock_guard lock(mutex_);
        if (ready_.load(std::memory_order_relaxed)) return false;
        value_.emplace(std::move(value));
        ready_.store(true, std::memory_order_release);
        return true;
    }

    // nullptr while unset.
    const T* get() const { return ready_.load(std::memory_order_acquire) ? &*value_ : nullptr; }

    // The value, derived by `init` on the first call; concurrent first callers wait for it.
    template <class F>
    const T& get_or_init(F&& init) {
        if (const T* v = get()) return *v;
        std::lock_guard lock(mutex_);
        if (!ready_.load(std::memory_order_relaxed)) {
            value_.emplace(init());
            ready_.store(true, std::memory_order_release);
        }
        return *value_;
    }

private:
    std::mutex mutex_;
    std::atomic<bool> ready_{false};
    std::optional<T> value_;
};

}  // namespace platform
