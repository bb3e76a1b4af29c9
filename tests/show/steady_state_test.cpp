// Once the first frame is drawn, a frame allocates nothing on the heap,
// creates no GL object, opens no file and logs nothing.
#include "app/frame_at.h"
#include "show/show.h"
#include "tests/show/show_data.h"
#include "tests/support/capture_stdout.h"
#include "timeline/music.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* allocate(std::size_t size)
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

} // namespace

// Every C++ allocation of this program passes through here.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

using namespace Kovra::test;

TEST(ShowSteadyState, FramesAfterTheFirstAllocateCreateOpenAndLogNothing)
{
    DataFolder data("", false, true); // copies: only this test's own files are watched
    WorkingDir directory(data.root());
    Kovra::Music::instance().startCallerClock(261.0);
    Drovik::Tumblecrew show;
    // Every switch on, so every branch of a frame runs.
    setTrack("show-particles", 1.0f);
    setTrack("glitch-box", 1.0f);
    setTrack("spectraaliDebuggeri", 1.0f);
    setTrack("overlay-layer-visibility", 0.7f);
    setTrack("dist-amplitude", 0.5f);

    const double frame = 1.0 / 60.0;
    Kovra::drawFrameAt(show, 2.0, frame);

    // Any data file opened shows up here.
    const int watcher = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watcher, 0);
    for (const char* folder : {"data", "data/shaders", "data/models", "data/img", "data/science"})
        ASSERT_GE(inotify_add_watch(watcher, folder, IN_OPEN), 0) << folder;
    const GlObjectCount objects = countGlObjects();

    StdoutCapture log;
    allocations = 0;
    counting = true;
    for (int i = 1; i <= 100; ++i)
        Kovra::drawFrameAt(show, 2.0 + i * frame, frame);
    counting = false;
    const std::string logged = log.text();

    EXPECT_EQ(allocations.load(), 0) << "heap allocations in 100 frames";
    EXPECT_EQ(countGlObjects(), objects);
    char events[4096];
    const ssize_t opened = read(watcher, events, sizeof events);
    EXPECT_LE(opened, 0) << "a file was opened during the frames";
    close(watcher);
    EXPECT_EQ(logged, "");
}
