// Small files the GL tests write for themselves: shader sources and images.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace Kovra::test {

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return root; }
    // Writes text to name inside the directory and returns the file's full path.
    std::string writeText(const std::string& name, const std::string& text) const;
    // Writes a PNG of width x height pixels with channels 8-bit channels, rows top first.
    std::string writePng(const std::string& name, int width, int height, int channels,
                         const std::vector<unsigned char>& pixels) const;

private:
    std::filesystem::path root;
};

// Saves RGBA float pixels (rows bottom first, as glReadPixels gives them) as an
// 8-bit PNG, top row first, when KOVRA_TEST_FRAMES names a directory.
void saveFrameIfAsked(const std::string& name, int width, int height, const std::vector<float>& rgba);

} // namespace Kovra::test
