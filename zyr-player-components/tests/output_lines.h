// A component's outputs as text lines, in the order they came, for tests that
// compare what a component reported.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/component/component.h"

namespace zyr_player_components::testing {

// Collects a component's outputs as text. push turns each output into a line with the given
// describe function and appends it under a mutex, so outputs pushed from several threads keep
// their arrival order. The inbox always accepts and never reports closed. lines and count read
// under the same lock.
template <class Output>
class OutputLines final : public platform::component::detail::Inbox<Output> {
public:
    using Describe = std::function<std::string(const Output&)>;
    explicit OutputLines(Describe describe) : describe_(std::move(describe)) {}

    bool push(Output&& output) override {
        // Described before locking, so a slow describe never holds up other pushers or readers.
        std::string line = describe_(output);
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
        return true;
    }
    bool closed() const override { return false; }

    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        // Returned by value, so the caller's copy stays stable while pushes continue.
        return lines_;
    }
    std::size_t count(const std::string& line) const {
        std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(std::count(lines_.begin(), lines_.end(), line));
    }

private:
    Describe describe_;
    // Mutable so the const readers can lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace zyr_player_components::testing
