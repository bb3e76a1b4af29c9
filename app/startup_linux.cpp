// The start-up heap on glibc: one arena, grown once, on huge pages where offered.
#include "app/startup.h"

#include "engine/core/huge_pages.h"

#include <malloc.h>
#include <sys/mman.h>

#include <array>
#include <cstdint>
#include <cstdlib>

namespace Kovra {

namespace {

constexpr std::size_t kMiB = std::size_t(1) << 20;

// Start-up fills some 150 MB of fresh memory (the decoded soundtrack, the
// imported models, the renderer's textures), and on a virtual machine each
// fresh page costs a fault that outweighs the work done in it. So during
// start-up every thread allocates from one heap that keeps what it is given
// back, grown once, up front, over a range that takes its pages 2 MB at a time
// where the system offers that on request. Afterwards (endStartUp) the heap
// goes back to returning what it is given back and to small pages, so that
// memory a frame needs for a moment does not stay resident for the run.
struct StartUpHeap {
    bool settled = false;
    HugePageRange huge;
};

StartUpHeap& startUpHeap()
{
    static StartUpHeap heap;
    return heap;
}

constexpr int kAllocatorDefault = 128 * 1024; // both the trim threshold and the top pad

} // namespace

void holdWindowLibraries() {}

void settleStartUpHeap()
{
    StartUpHeap& heap = startUpHeap();
    if (heap.settled)
        return;
    heap.settled = true;
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(32 * kMiB)); // the most the allocator takes
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(1024 * kMiB));
    mallopt(M_TOP_PAD, static_cast<int>(16 * kMiB));
    // Blocks under the threshold come from the heap: taking and returning them
    // moves its end without touching their pages.
    std::array<void*, 12> blocks{};
    for (void*& block : blocks)
        block = std::malloc(24 * kMiB);
    const auto first = reinterpret_cast<std::uintptr_t>(blocks.front());
    const auto last = reinterpret_cast<std::uintptr_t>(blocks.back());
    if (first != 0 && last > first) // one run of heap, as it grows
        heap.huge = adviseHugePages(blocks.front(), last - first + 24 * kMiB);
    for (void* block : blocks)
        std::free(block);
}

void endStartUp()
{
    StartUpHeap& heap = startUpHeap();
    if (!heap.settled)
        return;
    mallopt(M_TRIM_THRESHOLD, kAllocatorDefault);
    mallopt(M_TOP_PAD, kAllocatorDefault);
    if (heap.huge.end > heap.huge.start)
        madvise(reinterpret_cast<void*>(heap.huge.start), heap.huge.end - heap.huge.start, MADV_NOHUGEPAGE);
    malloc_trim(0);
}

} // namespace Kovra
