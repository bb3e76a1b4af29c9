// Test files made on the spot: a scratch folder, MP3s synthesised with sox and
// encoded with lame, track files written as bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Kovra::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return root; }
    std::string file(const std::string& name) const { return (root / name).string(); }

private:
    std::filesystem::path root;
};

// Runs sox with "synth <synth>" for a file at rate and channels, encodes it
// with lame at 320 kbit/s (keeping the encoder tag, so decoding is gapless)
// and returns the MP3's path. Fails the current test if either tool fails.
std::string makeMp3(const ScratchDir& dir, const std::string& name, const std::string& synth,
                    int rate = 44100, int channels = 2);

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Changes the working folder for the lifetime of the object.
class WorkingDir {
public:
    explicit WorkingDir(const std::filesystem::path& to);
    ~WorkingDir();
    WorkingDir(const WorkingDir&) = delete;
    WorkingDir& operator=(const WorkingDir&) = delete;

private:
    std::filesystem::path previous;
};

} // namespace Kovra::test
