/*
 * Measures and paints a single line of text with stb_truetype. Construction loads the whole font
 * file and parses it; measuring and drawing then walk the string byte by byte, moving a pen by
 * each glyph's advance plus kerning and tracking between neighbours. Centred and right-aligned
 * text is measured first and then drawn from a shifted start, so both loops must space letters
 * alike.
 */
#include "tools/assets/text.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

namespace Kovra::Assets {

struct Font::Info {
    stbtt_fontinfo font;
};

Font::Font(const std::string& path) : info(std::make_unique<Info>())
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot open font \"" + path + "\"");
    data.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    // stb_truetype keeps a pointer into data instead of a copy, so data must stay unchanged while
    // the font is in use. The empty test comes first because the offset lookup reads the leading
    // bytes.
    if (data.empty() || !stbtt_InitFont(&info->font, data.data(), stbtt_GetFontOffsetForIndex(data.data(), 0)))
        throw std::runtime_error("not a TrueType font: \"" + path + "\"");
}

// Defaulted here, where Info is complete, because unique_ptr needs the full type to delete it.
Font::~Font() = default;

float Font::width(const std::string& text, const TextStyle& style) const
{
    const float scale = stbtt_ScaleForMappingEmToPixels(&info->font, style.size);
    float x = 0.0f;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Each byte is one code point from 0 to 255; without the cast, bytes above 127 could turn
        // negative.
        const int c = static_cast<unsigned char>(text[i]);
        int advance = 0, lsb = 0;
        stbtt_GetCodepointHMetrics(&info->font, c, &advance, &lsb);
        x += static_cast<float>(advance) * scale;
        if (i + 1 < text.size()) {
            x += static_cast<float>(
                     stbtt_GetCodepointKernAdvance(&info->font, c, static_cast<unsigned char>(text[i + 1])))
                 * scale;
            // Tracking is in em: 0.1 at size 32 adds 3.2 pixels, and three letters get two such
            // gaps.
            x += style.tracking * style.size;
        }
    }
    return x;
}

float Font::capHeight(const TextStyle& style) const
{
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetCodepointBox(&info->font, 'H', &x0, &y0, &x1, &y1);
    return static_cast<float>(y1) * stbtt_ScaleForMappingEmToPixels(&info->font, style.size);
}

void Font::draw(Image& image, const std::string& text, float x, float y, const TextStyle& style) const
{
    const float scale = stbtt_ScaleForMappingEmToPixels(&info->font, style.size);
    const float baseline = std::floor(y);
    const float shiftY = y - baseline;
    std::vector<unsigned char> bitmap;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int c = static_cast<unsigned char>(text[i]);
        const float originX = std::floor(x);
        // The glyph is rasterised at the pen's fraction: x = 10.25 gives pixel 10 and shift 0.25.
        // Rounding down keeps the shift from 0 up to 1 for negative x too.
        const float shiftX = x - originX;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetCodepointBitmapBoxSubpixel(&info->font, c, scale, scale, shiftX, shiftY, &x0, &y0, &x1, &y1);
        const int w = x1 - x0, h = y1 - y0;
        // A glyph without ink, such as a space, paints nothing but still advances the pen below.
        if (w > 0 && h > 0) {
            bitmap.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
            stbtt_MakeCodepointBitmapSubpixel(&info->font, bitmap.data(), w, h, w, scale, scale, shiftX, shiftY, c);
            for (int by = 0; by < h; ++by)
                for (int bx = 0; bx < w; ++bx)
                    image.blend(static_cast<int>(originX) + x0 + bx, static_cast<int>(baseline) + y0 + by,
                                style.colour,
                                static_cast<float>(bitmap[static_cast<std::size_t>(by * w + bx)]) / 255.0f);
        }
        int advance = 0, lsb = 0;
        stbtt_GetCodepointHMetrics(&info->font, c, &advance, &lsb);
        x += static_cast<float>(advance) * scale;
        if (i + 1 < text.size())
            x += static_cast<float>(
                     stbtt_GetCodepointKernAdvance(&info->font, c, static_cast<unsigned char>(text[i + 1])))
                     * scale
                 + style.tracking * style.size;
    }
}

void Font::drawCentred(Image& image, const std::string& text, float centreX, float y, const TextStyle& style) const
{
    // Text 80 pixels wide centred on 200 starts at 160.
    draw(image, text, centreX - width(text, style) * 0.5f, y, style);
}

void Font::drawRight(Image& image, const std::string& text, float rightX, float y, const TextStyle& style) const
{
    draw(image, text, rightX - width(text, style), y, style);
}

} // namespace Kovra::Assets
