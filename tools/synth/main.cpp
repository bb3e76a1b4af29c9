// kovra-synth: renders the soundtrack from its score.
//
//   kovra-synth SCORE [--wav OUT.wav] [--cues OUT.cues] [--only NAME,NAME...]
//
// --only renders just those instruments, without the master's gain: a stem.
// Prints the mix's loudness, peak and per-section levels. Exit status 1 on a
// bad score or an unwritable output, 2 on bad arguments.
#include "tools/synth/cues.h"
#include "tools/synth/dsp.h"
#include "tools/synth/render.h"
#include "tools/synth/score.h"
#include "tools/synth/wav.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>

namespace {

// The text goes to standard output when help is asked for and to standard error when the arguments
// are bad.
constexpr const char* kUsage = "usage: kovra-synth SCORE [--wav OUT.wav] [--cues OUT.cues] [--only NAME,NAME...]\n";

int usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

// A section runs from its own row to the start of the next one, and the last runs to the score's
// length. Its samples are copied out and measured alone, so both loudness gates work from that
// section's own level. A section shorter than 400 ms holds no full loudness block and prints
// -70.0.
void printSections(const Kovra::Synth::Score& score, const Kovra::Synth::Stereo& mix)
{
    std::printf("%-12s %6s %6s %6s %9s\n", "section", "from", "to", "LUFS", "peak dBFS");
    for (std::size_t i = 0; i < score.sections.size(); ++i) {
        int from = score.sections[i].row;
        int to = i + 1 < score.sections.size() ? score.sections[i + 1].row : score.length;
        auto a = static_cast<std::size_t>(score.sampleOfRow(from));
        // Capping the end at the mix's length makes the two copies below stop where the buffers
        // do.
        auto b = std::min(static_cast<std::size_t>(score.sampleOfRow(to)), mix.size());
        Kovra::Synth::Stereo part(b - a);
        std::copy(mix.left.begin() + long(a), mix.left.begin() + long(b), part.left.begin());
        std::copy(mix.right.begin() + long(a), mix.right.begin() + long(b), part.right.begin());
        std::printf("%-12s %6d %6d %6.1f %9.1f\n", score.sections[i].name.c_str(), from, to,
                    Kovra::Synth::integratedLoudness(part, score.sampleRate), Kovra::Synth::peakDb(part));
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::string scorePath, wavPath, cuesPath;
    Kovra::Synth::RenderOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // An option given last, with no value behind it, fails this test and the ones after it and
        // ends in the usage message. So does a second score path.
        if ((arg == "--wav" || arg == "--cues") && i + 1 < argc) {
            (arg == "--wav" ? wavPath : cuesPath) = argv[++i];
        } else if (arg == "--only" && i + 1 < argc) {
            std::string names = argv[++i];
            // When no comma is left, the end of the string stands in for one, and the next start
            // then lies past it and ends the loop. Empty names are dropped: for "kick,,hat" the
            // start moves 0, 5, 6, 10 and the list gets kick and hat.
            for (std::size_t at = 0; at <= names.size();) {
                std::size_t comma = std::min(names.find(',', at), names.size());
                if (comma > at)
                    options.only.push_back(names.substr(at, comma - at));
                at = comma + 1;
            }
        } else if (!arg.empty() && arg[0] != '-' && scorePath.empty()) {
            scorePath = arg;
        } else {
            return usage();
        }
    }
    if (scorePath.empty())
        return usage();

    try {
        using namespace Kovra::Synth;
        const Score score = loadScore(scorePath);
        // The render just skips instruments that are not listed, so without this check a misspelt
        // name would quietly leave its part out of the stem.
        for (const auto& name : options.only)
            if (std::none_of(score.instruments.begin(), score.instruments.end(),
                             [&](const Instrument& ins) { return ins.name == name; }))
                throw ScoreError("--only: the score has no instrument '" + name + "'");
        const Rendered rendered = render(score, options);
        if (!wavPath.empty())
            writeFile(wavPath, encodeWav16(rendered.mix, static_cast<int>(score.sampleRate), mixSeed(score.seed, 0xD17)));
        if (!cuesPath.empty())
            writeFile(cuesPath, cueSheet(score, rendered));
        // Loudness and peak are the values measured after limiting. With --only the gain reads
        // +0.00.
        std::printf("%s: %d rows, %.3f s, %.2f LUFS, peak %.2f dBFS, gain %+.2f dB, last audible row %d\n",
                    scorePath.c_str(), score.length, double(score.totalSamples()) / score.sampleRate,
                    rendered.master.loudness, rendered.master.peakDb, rendered.master.gainDb, rendered.lastAudibleRow);
        printSections(score, rendered.mix);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kovra-synth: %s\n", e.what());
        return 1;
    }
    return 0;
}
