// Error values: a message with a chain of causes, outermost first.
//
// An operation that fails returns an Error; each caller that knows more about
// what was being done wraps it with context(), so the final value reads from
// the action the user asked for down to the system's own reason.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

class Error {
public:
    explicit Error(std::string message);

    // An operating-system error: the system's text in the C locale (the user's
    // locale must not leak into logs and reports), " (os error N)".
    static Error from_errno(int errnum);

    // Wraps this error: `message` becomes the outermost sentence and the old
    // chain its causes.
    Error context(std::string message) &&;
    Error context(std::string message) const&;

    // The outermost sentence.
    const std::string& message() const { return chain_.front(); }
    // Outermost first; always at least one entry.
    const std::vector<std::string>& chain() const { return chain_; }
    // Sentences joined by ": ", outermost first ("Cannot save: No space left on device (os error 28)").
    std::string joined() const;
    // The full form: message, then "Caused by:" with the causes, then a captured backtrace.
    std::string full() const;

    void set_backtrace(std::string trace) { backtrace_ = std::move(trace); }
    const std::optional<std::string>& backtrace() const { return backtrace_; }

private:
    std::vector<std::string> chain_;
    std::optional<std::string> backtrace_;
};

// The system's message for an errno value, independent of the process locale.
std::string os_error_text(int errnum);

// The value of a fallible operation: a T or an Error.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const Error& error() const& { return std::get<1>(v_); }
    Error&& error() && { return std::get<1>(std::move(v_)); }

    // Adds a context sentence to an error; a value passes unchanged.
    Result context(std::string message) && {
        if (ok()) return std::move(*this);
        return std::move(*this).error().context(std::move(message));
    }

private:
    std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }

    const Error& error() const& { return *error_; }
    Error&& error() && { return std::move(*error_); }

    Result context(std::string message) && {
        if (ok()) return {};
        return std::move(*error_).context(std::move(message));
    }

private:
    std::optional<Error> error_;
};

using Status = Result<void>;

}  // namespace platform
