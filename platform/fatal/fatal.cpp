/*
 * Stops the process on unrecoverable conditions. fatal() gathers the message, source location,
 * thread name and a backtrace, passes them to the installed hook or to a default that prints on
 * standard error, then flushes and aborts. A terminate handler routes uncaught exceptions into
 * fatal().
 */
#include "platform/fatal/fatal.h"

#include <execinfo.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace platform {

namespace {

std::atomic<PanicHook> g_hook{nullptr};
thread_local std::string t_thread_name;
// Set when a thread enters fatal(), so a fatal() raised from inside the hook skips the hook and
// goes straight to abort instead of recursing.
thread_local bool t_in_fatal = false;

void default_hook(const PanicInfo& info) {
    std::fprintf(stderr, "Thread '%.*s' panicked at '%.*s': %s:%u:%u\n%.*s\n",
                 static_cast<int>(info.thread_name.size()), info.thread_name.data(),
                 static_cast<int>(info.message.size()), info.message.data(), info.location.file_name(),
                 static_cast<unsigned>(info.location.line()), static_cast<unsigned>(info.location.column()),
                 static_cast<int>(info.backtrace.size()), info.backtrace.data());
}

void on_terminate() {
    std::string message = "terminate called without an active exception";
    if (auto current = std::current_exception()) {
        try {
            // Rethrowing is the only way to read the message of the exception held by
            // std::current_exception.
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            message = std::string("Uncaught exception: ") + e.what();
        } catch (...) {
            message = "Uncaught exception of unknown type";
        }
    }
    fatal(message);
}

}  // namespace

void set_panic_hook(PanicHook hook) { g_hook.store(hook); }

std::string capture_backtrace() {
    void* frames[128];
    const int count = backtrace(frames, 128);
    char** symbols = backtrace_symbols(frames, count);
    std::string out;
    for (int i = 0; i < count; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "%4d: ", i);
        out += line;
        out += symbols ? symbols[i] : "?";
        if (i + 1 < count) out += '\n';
    }
    std::free(symbols);
    return out;
}

std::string current_thread_name() {
    if (!t_thread_name.empty()) return t_thread_name;
    // On the main thread, the kernel thread id equals the process id.
    if (syscall(SYS_gettid) == getpid()) return "main";
    return "<unnamed>";
}

void set_current_thread_name(std::string name) {
    // The kernel refuses names longer than 15 bytes; cut at a UTF-8 boundary.
    size_t cut = std::min<size_t>(name.size(), 15);
    while (cut > 0 && cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    // The cut steps back off UTF-8 continuation bytes, so no character is split:
    // "zyr_playlist_pool" gives the kernel "zyr_playlist_po", while the full name is kept for
    // current_thread_name.
    pthread_setname_np(pthread_self(), name.substr(0, cut).c_str());
    t_thread_name = std::move(name);
}

void fatal(std::string_view message, std::source_location location) {
    // A fatal stop inside the hook itself must not recurse.
    if (!t_in_fatal) {
        t_in_fatal = true;
        const std::string thread = current_thread_name();
        const std::string trace = capture_backtrace();
        // These views point into locals and the caller's message, which stay alive until abort, so
        // a hook must not keep them past its call.
        const PanicInfo info{message, location, thread, trace};
        PanicHook hook = g_hook.load();
        (hook ? hook : default_hook)(info);
    }
    std::fflush(stderr);
    std::abort();
}

void install_terminate_handler() { std::set_terminate(on_terminate); }

}  // namespace platform
