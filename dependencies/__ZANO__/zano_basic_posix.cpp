#include "zano_basic.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace ZANO {

// glibc keeps freed blocks inside its heap; the trim hands their whole pages back, wherever in
// the heap they lie. Other runtimes give large blocks back on their own.
void GlobalHeap::release_free_pages() noexcept {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

} // namespace ZANO
