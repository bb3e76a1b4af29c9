/*
 * Builds the sound and data files the timeline tests read, running sox to write a WAV and lame to
 * encode it, and writing other files from raw bytes.
 */
#include "tests/timeline/sound_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace Kovra::test {

std::string makeMp3(const ScratchDir& dir, const std::string& name, const std::string& synth, int rate,
                    int channels)
{
    const std::string wav = dir.file(name + ".wav");
    const std::string mp3 = dir.file(name + ".mp3");
    // The rate and channels go to the null input too, so sox synthesises at
    // that rate rather than resampling afterwards.
    const std::string format = "-r " + std::to_string(rate) + " -c " + std::to_string(channels);
    // The synth text stays unquoted so that the shell splits it into separate arguments; -D turns
    // off dither, which would add noise.
    const std::string soxLine = "sox -q -D " + format + " -n " + format + " -b 16 '" + wav + "' synth " + synth;
    const std::string lameLine = "lame --quiet -m " + std::string(channels == 1 ? "m" : "s")
        + " -b 320 '" + wav + "' '" + mp3 + "'";
    EXPECT_EQ(std::system(soxLine.c_str()), 0) << soxLine;
    EXPECT_EQ(std::system(lameLine.c_str()), 0) << lameLine;
    return mp3;
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A failed ASSERT returns only from this function; the calling test runs on.
    ASSERT_TRUE(out.good()) << path;
}

} // namespace Kovra::test
