// The one way the program stops on a condition it cannot continue from.
//
// fatal() hands the message to the installed panic hook (which writes the
// panic record), or prints it on standard error when none is installed, and
// then aborts. Nothing is unwound: the run directory stays as evidence.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

namespace platform {

struct PanicInfo {
    std::string_view message;
    std::source_location location;
    std::string_view thread_name;
    std::string_view backtrace;
};

using PanicHook = void (*)(const PanicInfo&);

// Replaces the panic hook; the previous one is not called any more.
void set_panic_hook(PanicHook hook);

[[noreturn]] void fatal(std::string_view message, std::source_location location = std::source_location::current());

// Makes an uncaught C++ exception stop the process through fatal().
void install_terminate_handler();

// The calling thread's stack, one frame a line.
std::string capture_backtrace();

// The name under which records name the calling thread: the full name given to
// set_current_thread_name (the kernel keeps only 15 bytes), "main" on the main
// thread, "<unnamed>" otherwise.
std::string current_thread_name();
void set_current_thread_name(std::string name);

}  // namespace platform
