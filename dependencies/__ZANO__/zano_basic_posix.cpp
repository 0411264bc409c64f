#include "zano_basic.hpp"
// POSIX and C library calls only: what the global heap asks of the system.

#include <sys/mman.h>

#include <cstdint>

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

// Only blocks of 32 MiB and more, which the C library always maps apart and unmaps when freed:
// smaller ones may lie in its heap, which huge pages would keep resident after the free. The
// advice covers the whole 2 MiB pages inside the block.
void GlobalHeap::ask_huge_pages(void *block, std::int64_t bytes) noexcept {
    constexpr std::uintptr_t kHuge = std::uintptr_t(1) << 21;
    if (bytes < std::int64_t(16 * kHuge))
        return;
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(block) + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t last =
        (reinterpret_cast<std::uintptr_t>(block) + std::uintptr_t(bytes)) & ~(kHuge - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
}

} // namespace ZANO
