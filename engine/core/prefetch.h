// Kovra::Prefetch: work on files that start-up will need, begun before it needs
// them, on two threads of its own (decoding the soundtrack, importing the
// models, decoding the images). The loaders still ask for each file where and
// when they always did, log what they always logged and throw what they always
// threw: a prefetch only moves the CPU work off the main thread and ahead of
// time. Nothing here touches GL.
//
// One process-wide queue, created on first use; its threads finish the work in
// hand and stop at exit. A result is kept until it is taken: each start gives
// one take, so a file prefetched twice can be taken twice.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Kovra {

class Prefetch {
public:
    static Prefetch& instance();
    // Whether anything was ever prefetched: loaders need not look otherwise
    // (and a program that prefetches nothing starts no threads).
    static bool running();

    // Queues work under a key, in the order asked (what is needed first, first).
    template <typename Result>
    void start(const std::string& key, std::function<std::shared_ptr<Result>()> work)
    {
        startErased(key, [work = std::move(work)] { return std::static_pointer_cast<void>(work()); });
    }

    // The result of work queued under the key, waiting for it if it is still
    // running; null when nobody queued it (then the caller does the work
    // itself), or when the work gave none.
    template <typename Result>
    std::shared_ptr<Result> take(const std::string& key, bool& queued)
    {
        return std::static_pointer_cast<Result>(takeErased(key, queued));
    }

    Prefetch(const Prefetch&) = delete;
    Prefetch& operator=(const Prefetch&) = delete;

private:
    using Work = std::function<std::shared_ptr<void>()>;

    Prefetch();
    ~Prefetch(); // finishes the work in hand, drops what is left, joins

    void startErased(const std::string& key, Work work);
    std::shared_ptr<void> takeErased(const std::string& key, bool& queued);
    void run();

    struct Entry {
        std::shared_future<std::shared_ptr<void>> result;
        int takers = 0;
    };

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::packaged_task<std::shared_ptr<void>()>> queue;
    std::map<std::string, Entry> entries;
    bool stopping = false;
    std::vector<std::thread> workers;
};

// Lowers the calling thread's priority, for work needed only ahead of time
// that the start-up and the frames should never wait behind.
void lowerThreadPriority();

} // namespace Kovra
