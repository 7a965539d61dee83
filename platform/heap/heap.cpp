#include "platform/heap/heap.h"

#include <malloc.h>

namespace platform::heap {

void release_free_pages() {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    malloc_trim(0);
#endif
}

}  // namespace platform::heap
