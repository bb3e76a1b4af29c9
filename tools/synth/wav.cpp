/*
 * Encodes a finished stereo mix as a WAV file in memory and writes bytes or text to disk. The
 * header and the samples go through the same helpers, which put the low byte first whatever the
 * machine's own byte order.
 */
#include "tools/synth/wav.h"

#include "engine/core/output_file.h"
#include "tools/synth/dsp.h"

#include <fstream>
#include <stdexcept>

namespace Kovra::Synth {
namespace {

void put16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

void putText(std::vector<std::uint8_t>& out, const char* text)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(text[i]));
}

} // namespace

std::vector<std::uint8_t> encodeWav16(const Stereo& mix, int sampleRate, std::uint64_t ditherSeed)
{
    // A frame is two channels of two bytes.
    const auto dataBytes = static_cast<std::uint32_t>(mix.size() * 4);
    std::vector<std::uint8_t> out;
    out.reserve(44 + dataBytes);
    putText(out, "RIFF");
    // This size leaves out the first 8 of the 44 header bytes, hence 36.
    put32(out, 36 + dataBytes);
    putText(out, "WAVE");
    putText(out, "fmt ");
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 2);
    put32(out, static_cast<std::uint32_t>(sampleRate));
    put32(out, static_cast<std::uint32_t>(sampleRate) * 4);
    put16(out, 4);
    put16(out, 16);
    putText(out, "data");
    put32(out, dataBytes);
    // Triangular dither of one step: the quantisation error becomes a steady
    // hiss far below the music instead of distortion on quiet tails.
    Rng rng(ditherSeed);
    for (std::size_t n = 0; n < mix.size(); ++n)
        for (float s : {mix.left[n], mix.right[n]}) {
            // Drawn for silent samples too, so the random sequence stays in step with the sample
            // position.
            double dither = rng.uniform() - rng.uniform();
            if (std::abs(s) < 1e-6f) // what has died away stays digital silence
                dither = 0.0;
            double v = std::round(static_cast<double>(s) * 32767.0 + dither);
            // Full scale plus dither can round to 32768, one more than int16_t holds.
            v = std::clamp(v, -32768.0, 32767.0);
            put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
        }
    return out;
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    Kovra::writeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void writeFile(const std::string& path, const std::string& text)
{
    // The conversion to a byte vector selects the other overload; passing `text` on would call
    // this function again.
    writeFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

} // namespace Kovra::Synth
