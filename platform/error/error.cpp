/*
 * Keeps an error as a vector of sentences with the outermost at the front. The constructor stores
 * the innermost reason and each context() call inserts a new sentence before the rest. joined()
 * and full() render that chain on one line or in the report layout, and from_errno gives system
 * texts in the C locale.
 */
#include "platform/error/error.h"

#include <locale.h>
#include <string.h>

#include <cstdio>

namespace platform {

Error::Error(std::string message) { chain_.push_back(std::move(message)); }

std::string os_error_text(int errnum) {
    // strerror() follows LC_MESSAGES, which GTK sets from the environment.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    // The C locale is made once on first use and kept for the process. If newlocale fails, every
    // call falls back to the "Unknown error N" text.
    const char* text = c_locale ? strerror_l(errnum, c_locale) : nullptr;
    return text ? text : "Unknown error " + std::to_string(errnum);
}

Error Error::from_errno(int errnum) {
    return Error(os_error_text(errnum) + " (os error " + std::to_string(errnum) + ")");
}

Error Error::context(std::string message) && {
    chain_.insert(chain_.begin(), std::move(message));
    return std::move(*this);
}

// Copies the error so that the lvalue stays unchanged, then wraps the copy through the rvalue
// overload.
Error Error::context(std::string message) const& {
    Error copy = *this;
    return std::move(copy).context(std::move(message));
}

std::string Error::joined() const {
    std::string out;
    for (const auto& sentence : chain_) {
        if (!out.empty()) out += ": ";
        out += sentence;
    }
    return out;
}

namespace {

// Appends `text` indenting every line after the first by `indent` spaces.
void append_indented(std::string& out, const std::string& text, size_t indent) {
    for (char c : text) {
        out += c;
        if (c == '\n') out.append(indent, ' ');
    }
}

}  // namespace

std::string Error::full() const {
    std::string out = chain_.front();
    const size_t causes = chain_.size() - 1;
    if (causes > 0) {
        out += "\n\nCaused by:";
        for (size_t i = 1; i < chain_.size(); ++i) {
            out += "\n";
            // One cause is indented four spaces with no number. Several causes are numbered from 0
            // in a five-wide field, so cause 0 starts "    0: " and its further lines are indented
            // seven spaces to line up under its text.
            if (causes == 1) {
                out += "    ";
                append_indented(out, chain_[i], 4);
            } else {
                char number[32];
                std::snprintf(number, sizeof number, "%5zu: ", i - 1);
                out += number;
                append_indented(out, chain_[i], 7);
            }
        }
    }
    if (backtrace_) {
        out += "\n\nStack backtrace:\n";
        out += *backtrace_;
    }
    return out;
}

}  // namespace platform
