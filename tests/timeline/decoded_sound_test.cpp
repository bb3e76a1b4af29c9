// A sound still being filled by its decoder: its length is whole from the
// start, readers see only what was published and wait for what is not, a
// decode that stops short leaves silence, and destroying the sound stops it.
#include "timeline/decoded_sound.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using Kovra::DecodedSound;

namespace {

void append(DecodedSound& sound, int frames, float value)
{
    sound.samples.insert(sound.samples.end(), std::size_t(frames) * DecodedSound::kChannels, value);
}

} // namespace

TEST(DecodedSound, AMadeSoundIsReadyWhole)
{
    DecodedSound sound;
    append(sound, 10, 0.5f);
    EXPECT_EQ(sound.frames(), 10);
    EXPECT_EQ(sound.readyFrames(), 10);
    sound.waitUntilReady(1000); // returns at once
}

TEST(DecodedSound, ReadersWaitForTheFramesTheyNeed)
{
    DecodedSound sound;
    sound.beginFilling(300);
    append(sound, 100, 1.0f);
    sound.publishFilled();
    EXPECT_EQ(sound.frames(), 300);
    EXPECT_EQ(sound.readyFrames(), 100);
    const float* start = sound.samples.data();

    std::atomic<bool> secondPublished{false};
    sound.filler = std::jthread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        append(sound, 100, 2.0f);
        secondPublished = true;
        sound.publishFilled();
        append(sound, 50, 3.0f);
        sound.finishFilling(); // 50 frames short of the length
    });
    sound.waitUntilReady(150);
    EXPECT_TRUE(secondPublished.load());
    EXPECT_GE(sound.readyFrames(), 200);
    EXPECT_EQ(sound.samples.data()[2 * 199], 2.0f);
    sound.waitUntilReady(300);
    sound.filler.join();
    EXPECT_EQ(sound.readyFrames(), 300);
    EXPECT_EQ(sound.samples.data(), start) << "the samples moved while read";
    EXPECT_EQ(sound.samples[2 * 249], 3.0f);
    EXPECT_EQ(sound.samples[2 * 250], 0.0f) << "what the decode left out is silence";
    EXPECT_EQ(sound.samples.size(), std::size_t(600));
}

TEST(DecodedSound, DestroyingASoundStopsItsDecoder)
{
    std::atomic<bool> stopped{false};
    {
        DecodedSound sound;
        sound.beginFilling(1000);
        sound.filler = std::jthread([&](const std::stop_token& stop) {
            while (!stop.stop_requested())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            stopped = true;
        });
    }
    EXPECT_TRUE(stopped.load());
}
