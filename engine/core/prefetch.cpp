#include "engine/core/prefetch.h"

#include <atomic>
#include <utility>

namespace Kovra {

namespace {

// Two threads: on two cores the main thread is busy with the window and the
// GL while both of them work, and a third would only wait for a core.
constexpr int kWorkers = 2;

std::atomic<bool> created{false};

} // namespace

Prefetch& Prefetch::instance()
{
    static Prefetch prefetch;
    return prefetch;
}

bool Prefetch::running()
{
    return created.load();
}

Prefetch::Prefetch()
{
    created = true;
    for (int i = 0; i < kWorkers; ++i)
        workers.emplace_back([this] { run(); });
}

Prefetch::~Prefetch()
{
    {
        const std::lock_guard lock(mutex);
        stopping = true;
        queue.clear(); // nobody will ask for these any more
    }
    wake.notify_all();
    for (std::thread& worker : workers)
        worker.join();
}

void Prefetch::startErased(const std::string& key, Work work)
{
    {
        const std::lock_guard lock(mutex);
        Entry& entry = entries[key];
        ++entry.takers;
        if (entry.takers > 1)
            return; // already queued: one more take of the same result
        std::packaged_task<std::shared_ptr<void>()> task(std::move(work));
        entry.result = task.get_future().share();
        queue.push_back(std::move(task));
    }
    wake.notify_one();
}

std::shared_ptr<void> Prefetch::takeErased(const std::string& key, bool& queued)
{
    std::shared_future<std::shared_ptr<void>> result;
    {
        const std::lock_guard lock(mutex);
        const auto found = entries.find(key);
        queued = found != entries.end();
        if (!queued)
            return nullptr;
        result = found->second.result;
        if (--found->second.takers == 0)
            entries.erase(found);
    }
    return result.get();
}

void Prefetch::run()
{
    for (;;) {
        std::packaged_task<std::shared_ptr<void>()> task;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return stopping || !queue.empty(); });
            if (queue.empty())
                return;
            task = std::move(queue.front());
            queue.pop_front();
        }
        task();
    }
}

} // namespace Kovra
