/*
 * Writes the shader sources and PNG images the GL tests read back, and saves rendered frames on
 * request. The define below makes this the one source file that holds the stb_image_write code; a
 * second would clash when linking.
 */
#include "tests/engine_gl/test_files.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace Kovra::test {

std::string TempDir::writeText(const std::string& name, const std::string& text) const
{
    const std::filesystem::path file = path() / name;
    std::ofstream(file, std::ios::binary) << text;
    return file.string();
}

std::string TempDir::writePng(const std::string& name, int width, int height, int channels,
                              const std::vector<unsigned char>& pixels) const
{
    const std::string file = (path() / name).string();
    // The stride is width * channels, so rows must be packed without padding. A result of 0 means
    // failure and becomes an exception.
    if (stbi_write_png(file.c_str(), width, height, channels, pixels.data(), width * channels) == 0)
        throw std::runtime_error("cannot write " + file);
    return file;
}

void saveFrameIfAsked(const std::string& name, int width, int height, const std::vector<float>& rgba)
{
    const char* directory = std::getenv("KOVRA_TEST_FRAMES");
    // An unset or empty variable means no frames are wanted.
    if (directory == nullptr || *directory == '\0')
        return;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < width * 4; ++i) {
            // Values outside 0 to 1 are clamped first, so the byte cannot overflow. Adding 0.5
            // rounds: 0.5 becomes 128.
            const float value = std::clamp(rgba[static_cast<std::size_t>(y) * width * 4 + i], 0.0f, 1.0f);
            bytes[static_cast<std::size_t>(height - 1 - y) * width * 4 + i] =
                static_cast<unsigned char>(value * 255.0f + 0.5f);
        }
    const std::string file = (std::filesystem::path(directory) / (name + ".png")).string();
    stbi_write_png(file.c_str(), width, height, 4, bytes.data(), width * 4);
}

} // namespace Kovra::test
