// Anti-aliased text from a TrueType file (stb_truetype), painted into an Image.
#pragma once

#include "tools/assets/raster.h"

#include <memory>
#include <string>
#include <vector>

namespace Kovra::Assets {

// The Debian fonts-dejavu-core files the overlay is set in.
inline constexpr const char* kFontDir = "/usr/share/fonts/truetype/dejavu/";

struct TextStyle {
    float size = 32.0f;    // em size in pixels
    float tracking = 0.0f; // extra space after each letter, in em
    Rgb colour{1.0f, 1.0f, 1.0f};
};

class Font {
public:
    // Throws std::runtime_error naming the file when it is missing or not a font.
    explicit Font(const std::string& path);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Advance width of the text (ASCII), without the tracking after the last letter.
    float width(const std::string& text, const TextStyle& style) const;
    // Height of a capital letter above the baseline, in pixels.
    float capHeight(const TextStyle& style) const;

    // Paints the text with its baseline at y, starting at x (fractional positions kept).
    void draw(Image& image, const std::string& text, float x, float y, const TextStyle& style) const;
    void drawCentred(Image& image, const std::string& text, float centreX, float y, const TextStyle& style) const;
    void drawRight(Image& image, const std::string& text, float rightX, float y, const TextStyle& style) const;

private:
    struct Info;
    std::vector<unsigned char> data;
    std::unique_ptr<Info> info;
};

} // namespace Kovra::Assets
