// Small files the GL tests write for themselves: shader sources and images.
#pragma once

#include "tests/support/temp_dir.h"

#include <filesystem>
#include <string>
#include <vector>

namespace Kovra::test {

// A scratch folder that also writes the files GL tests read.
class TempDir : public ScratchDir {
public:
    // Writes text to name inside the directory and returns the file's full path.
    std::string writeText(const std::string& name, const std::string& text) const;
    // Writes a PNG of width x height pixels with channels 8-bit channels, rows top first.
    std::string writePng(const std::string& name, int width, int height, int channels,
                         const std::vector<unsigned char>& pixels) const;
};

// Saves RGBA float pixels (rows bottom first, as glReadPixels gives them) as an
// 8-bit PNG, top row first, when KOVRA_TEST_FRAMES names a directory.
void saveFrameIfAsked(const std::string& name, int width, int height, const std::vector<float>& rgba);

} // namespace Kovra::test
