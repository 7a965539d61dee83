// Handing the allocator's free pages back to the system.
#pragma once

namespace platform::heap {

// glibc keeps what a thread frees in that thread's arena and never returns
// it: after work spread over many short-lived threads (a pipeline's streaming
// threads), call this to give the free pages back. Any thread may call it at
// any time. Under AddressSanitizer or ThreadSanitizer it does nothing: the
// sanitizer's allocator is the one in use, glibc's holds nothing, and glibc
// sets its own up inside the first trim without a lock, which two threads
// trimming at once have crashed.
void release_free_pages();

}  // namespace platform::heap
