// The prefetch queue: work begun early, each result taken as often as it was asked for.
#include "engine/core/prefetch.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>

using Kovra::Prefetch;

namespace {

std::shared_ptr<int> takeInt(const std::string& key, bool& queued)
{
    return Prefetch::instance().take<int>(key, queued);
}

} // namespace

TEST(Prefetch, EachStartGivesOneTake)
{
    Prefetch::instance().start<int>("one take", [] { return std::make_shared<int>(7); });
    bool queued = false;
    const std::shared_ptr<int> first = takeInt("one take", queued);
    EXPECT_TRUE(queued);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(*first, 7);
    // Taken: a loader asking again does the work itself.
    EXPECT_EQ(takeInt("one take", queued), nullptr);
    EXPECT_FALSE(queued);
}

TEST(Prefetch, AFileAskedForTwiceIsWorkedOnOnceAndTakenTwice)
{
    int runs = 0;
    for (int i = 0; i < 2; ++i)
        Prefetch::instance().start<int>("twice", [&runs] { return std::make_shared<int>(++runs); });
    bool queued = false;
    const std::shared_ptr<int> first = takeInt("twice", queued);
    EXPECT_TRUE(queued);
    const std::shared_ptr<int> second = takeInt("twice", queued);
    EXPECT_TRUE(queued);
    EXPECT_EQ(first, second);
    EXPECT_EQ(runs, 1);
    takeInt("twice", queued);
    EXPECT_FALSE(queued);
}

TEST(Prefetch, ATakeWaitsForWorkStillRunning)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    Prefetch::instance().start<std::string>("slow", [released] {
        released.wait();
        return std::make_shared<std::string>("done");
    });
    auto taken = std::async(std::launch::async, [] {
        bool queued = false;
        return Prefetch::instance().take<std::string>("slow", queued);
    });
    EXPECT_EQ(taken.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    release.set_value();
    const std::shared_ptr<std::string> result = taken.get();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(*result, "done");
}

// A key nobody queued, and work that gave nothing: the loader can tell them
// apart (it does the work itself only in the first case).
TEST(Prefetch, NothingQueuedAndNothingGivenAreTold)
{
    bool queued = true;
    EXPECT_EQ(takeInt("never asked", queued), nullptr);
    EXPECT_FALSE(queued);

    Prefetch::instance().start<int>("empty", [] { return std::shared_ptr<int>(); });
    EXPECT_EQ(takeInt("empty", queued), nullptr);
    EXPECT_TRUE(queued);
    EXPECT_TRUE(Prefetch::running());
}
