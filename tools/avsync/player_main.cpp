// kovra-avsync-player: the playing half of kovra-avsync on its own, for a
// build whose sound reaches the PulseAudio server from elsewhere (the Windows
// build under Wine): plays the click track through the music clock and prints
// the output's name and every clock reading, for kovra-avsync --player to
// set against what the server played.
#include "engine/core/exceptions.h"
#include "timeline/audio_output.h"
#include "tools/avsync/play_watch.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    int bufferFrames = Kovra::AudioOutput::kBufferFrames;
    if (argc == 3 && std::string(argv[1]) == "--buffer") {
        bufferFrames = std::atoi(argv[2]);
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: kovra-avsync-player [--buffer FRAMES]\n");
        return 2;
    }
    if (bufferFrames < 64 || bufferFrames > 32768) {
        std::fprintf(stderr, "kovra-avsync-player: --buffer wants 64 to 32768 frames\n");
        return 2;
    }
    Kovra::Music& music = Kovra::Music::instance();
    std::vector<Kovra::avsync::ClockReading> readings;
    try {
        readings = Kovra::avsync::playClicksAndWatch(music, bufferFrames);
    } catch (const Kovra::Kexception& failure) {
        std::fprintf(stderr, "kovra-avsync-player: cannot open the output: %s\n", failure.what());
        return 1;
    }
    // The clock: the steady clock's nanoseconds, which under Wine are the
    // host's CLOCK_MONOTONIC_RAW.
    std::printf("avsync output %s\n", music.outputName().c_str());
    for (const Kovra::avsync::ClockReading& reading : readings)
        std::printf("avsync reading %lld %.6f\n", static_cast<long long>(reading.at), reading.row);
    std::printf("avsync end\n");
    return 0;
}
