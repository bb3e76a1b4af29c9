// A frame at a chosen music position, for tests and offline rendering: the
// music runs on its caller-set clock (Music::startCallerClock or
// Music::loadOffline), so every track read and the spectrum of the frame see
// exactly that position. The scene itself never knows which clock runs.
//
// And the moment: frame n of a run from the start at fps frames a second is
// drawn at n / fps seconds after n steps of 1 / fps. Every program that starts
// anywhere but the start (a capture's span, a still, a jump in the live show)
// enters the moment through enterMoment, so all of them draw what the run
// from the start draws.
#pragma once

#include <cstdint>
#include <optional>

namespace Kovra {

class Scene;

// Sets the music position to seconds, then draws the frame as the live loop
// does (clear, update by dt, render).
void drawFrameAt(Scene& scene, double seconds, double dt);

// When frame n of a run from the start at fps is drawn: n / fps seconds.
double frameSeconds(int64_t frame, int fps);
// The frame of that run nearest to seconds (never before frame 0).
int64_t frameNearest(double seconds, int fps);

// Where a run's frames fall on the music: the run's frame `at` (counted from
// the show's start) is drawn at `from` seconds, each frame 1 / fps after the
// one before, as a capture's plan times them (from + i / fps). The run from
// the start is {fps}: frame n at n / fps.
struct FrameGrid {
    int fps = 60;
    double from = 0.0;
    int64_t at = 0;
    double seconds(int64_t frame) const { return from + static_cast<double>(frame - at) / fps; }
    double step() const { return 1.0 / fps; }
};

// Readies the scene to draw frame `first` of the run (the next drawFrame by
// the grid's step draws it): seeds it for the first warm-up frame and draws
// the warm-up frames, each at its moment of the grid (the music held there,
// so a live clock and the sound go on untouched), into the window, which they
// leave as they drew it. warmupSeconds: none for what the scene's history
// needs; 0 for none at all (a cold start at `first`, its clocks still right);
// otherwise that many seconds of frames. warmedUp hears each warm-up frame
// drawn (a progress line). Returns the count of warm-up frames.
int64_t enterMoment(Scene& scene, const FrameGrid& grid, int64_t first, std::optional<double> warmupSeconds,
                    void (*warmedUp)(int64_t done, int64_t total, void* context) = nullptr,
                    void* context = nullptr);

// The warm-up enterMoment draws for frame `first`, in frames.
int64_t warmupFrames(const Scene& scene, int64_t first, int fps, std::optional<double> warmupSeconds);

} // namespace Kovra
