/*
 * Shrinks a byte range inward to 2 MB borders and asks the kernel for huge pages there.
 */
#include "engine/core/huge_pages.h"

#include <sys/mman.h>

namespace Kovra {

HugePageRange adviseHugePages(const void* start, std::size_t bytes)
{
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(start);
    // A start at 3 MB with 6 MB of bytes gives 4 MB to 8 MB, two pages.
    const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kHuge - 1);
    if (start == nullptr || last <= first || madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE) != 0)
        return {};
    return {first, last};
}

} // namespace Kovra
