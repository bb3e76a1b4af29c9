#include "app/startup.h"

#include "app/window.h"
#include "engine/buffer.h"
#include "engine/huge_pages.h"
#include "timeline/music.h"
#include "timeline/sync.h"

#include <GL/glew.h>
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

void settleHeap()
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

} // namespace

void startEngine(const StartOptions& options)
{
    settleHeap();
    // The files start-up reads are decoded while the window opens; each step
    // below still takes its own in the entry point's order.
    if (options.clock != MusicClock::Silent)
        Music::prefetch(kSoundtrackPath);
    if (options.prefetch != nullptr)
        options.prefetch();

    Window& window = Window::instance();
    if (options.screen == Screen::Hidden)
        window.openHidden(options.width, options.height, options.title);
    else
        window.open(options.width, options.height, options.title, options.screen == Screen::Fullscreen, true);
    window.initGlew();
    VertexArray::instance().bind();
    SyncDevice::instance();
    Music& music = Music::instance();
    switch (options.clock) {
    case MusicClock::Live: music.load(kSoundtrackPath, kSoundtrackBpm); break;
    case MusicClock::Offline: music.loadOffline(kSoundtrackPath, kSoundtrackBpm); break;
    case MusicClock::Silent: music.startCallerClock(kSoundtrackBpm); break;
    }
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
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
