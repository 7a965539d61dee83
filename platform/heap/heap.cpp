#include "platform/heap/heap.h"

#include <malloc.h>

// GCC names the sanitizers by macros of its own; Clang before 22 only answers __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PLATFORM_HEAP_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PLATFORM_HEAP_SANITIZED 1
#endif
#endif

namespace platform::heap {

void release_free_pages() {
#ifndef PLATFORM_HEAP_SANITIZED
    malloc_trim(0);
#endif
}

}  // namespace platform::heap
