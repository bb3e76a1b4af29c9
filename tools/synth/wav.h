// 16-bit PCM WAV output, dithered with a fixed seed so the file is the same on every run.
#pragma once

#include "tools/synth/effects.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Kovra::Synth {

std::vector<std::uint8_t> encodeWav16(const Stereo& mix, int sampleRate, std::uint64_t ditherSeed);

// Throws std::runtime_error when the file cannot be written.
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
void writeFile(const std::string& path, const std::string& text);

} // namespace Kovra::Synth
