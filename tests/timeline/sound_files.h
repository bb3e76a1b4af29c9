// Test files made on the spot: a scratch folder, MP3s synthesised with sox and
// encoded with lame, track files written as bytes.
#pragma once

#include "tests/support/temp_dir.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Kovra::test {

// Runs sox with "synth <synth>" for a file at rate and channels, encodes it
// with lame at 320 kbit/s (keeping the encoder tag, so decoding is gapless)
// and returns the MP3's path. Fails the current test if either tool fails.
std::string makeMp3(const ScratchDir& dir, const std::string& name, const std::string& synth,
                    int rate = 44100, int channels = 2);

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);


} // namespace Kovra::test
