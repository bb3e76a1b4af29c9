// The one start-up path of every program that draws the show: the show itself,
// the live build, the offline capture, the benchmarks and the GL tests. The
// steps and their order are those of the show's entry point; only the kind of
// window and the music clock differ.
#pragma once

#include <cstdint>

namespace Kovra {

inline constexpr const char* kSoundtrackPath = "./data/morvane-alt3b.mp3";
inline constexpr double kSoundtrackBpm = 261.0;

enum class Screen {
    Windowed,   // a window of the chosen size, vsync left to the driver
    Fullscreen, // on the primary monitor
    Hidden,     // never shown, no vsync: offline rendering and tests read pictures back
};

enum class MusicClock {
    Live,   // the sound device plays the soundtrack; rows are the sound being heard
    Offline, // the soundtrack decoded, no device; the caller sets the position
    Silent, // no soundtrack at all; the caller sets the position (tests)
};

struct StartOptions {
    int32_t width = 1280;
    int32_t height = 720;
    const char* title = "Kovra";
    Screen screen = Screen::Windowed;
    MusicClock clock = MusicClock::Live;
    // Queues the production's own files on the prefetch threads
    // (Kovra::Prefetch) before the window opens; null for none.
    void (*prefetch)() = nullptr;
};

// Starts decoding the soundtrack (and what options.prefetch queues) on the
// prefetch threads; then, in the entry point's order, opens the window and
// makes its context current, loads the GL entry points, binds the program's
// vertex array, creates the sync device, loads the soundtrack on the chosen
// clock and enables the depth test (GL_LESS). Throws what each step throws;
// nothing plays yet.
void startEngine(const StartOptions& options);

// Start-up is over (the show built): memory freed from now on goes back to the
// system as usual. startEngine readies the heap for the start-up's bulk of
// fresh memory; a program that never calls this keeps that heap as it is.
void endStartUp();

// The platform's part of startEngine, its first step: readies the heap for
// the start-up's bulk of fresh memory (or leaves it as it is where that buys
// nothing). Called again it does nothing.
void settleStartUpHeap();

// The platform's part of startEngine before the window opens: keeps loaded
// what the window library loads and frees again at its end (on Windows, the
// joystick library, whose own thread could outlive it).
void holdWindowLibraries();

} // namespace Kovra
