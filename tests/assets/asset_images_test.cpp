/*
 * Checks the images the show loads and the code that generates them. Generated PNGs are decoded
 * back to raw bytes, and the tests then measure those pixels: size, channels, seams, transparency
 * and black areas. The committed files are only asked for their headers, and the raster tests work
 * on an image in memory without any PNG. The generators are called with small sizes where
 * possible, so coordinates in the checks belong to those sizes and must change with them.
 */
#include "tools/assets/assets.h"
#include "tools/assets/maps.h"
#include "tools/assets/overlay.h"
#include "tools/assets/raster.h"
#include "tools/assets/text.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Kovra::Assets;

namespace {

struct Decoded {
    int width = 0, height = 0, channels = 0;
    std::vector<unsigned char> pixels; // as stored, `channels` bytes a pixel
};

Decoded decode(const Bytes& png)
{
    // The last argument of 0 asks stb for the channels the file has. Any other number would
    // convert the pixels and hide a wrong channel count.
    Decoded d;
    unsigned char* p = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &d.width, &d.height,
                                             &d.channels, 0);
    if (!p)
        throw std::runtime_error(stbi_failure_reason());
    // The bytes are copied into the vector because stb owns its buffer and it is freed just below.
    // The sizes are widened before multiplying so the product is not computed in int.
    d.pixels.assign(p, p + static_cast<std::size_t>(d.width) * static_cast<std::size_t>(d.height)
                               * static_cast<std::size_t>(d.channels));
    stbi_image_free(p);
    return d;
}

// Rows are stored top to bottom with channels interleaved. In an image 4 wide with 3 channels,
// pixel (2, 1) channel 1 is byte (1 * 4 + 2) * 3 + 1 = 19. Coordinates are not checked.
unsigned char at(const Decoded& d, int x, int y, int c)
{
    return d.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(d.width) + static_cast<std::size_t>(x))
                        * static_cast<std::size_t>(d.channels)
                    + static_cast<std::size_t>(c)];
}

// Mean absolute step between two columns, over all rows and channels.
double columnStep(const Decoded& d, int x0, int x1)
{
    double sum = 0.0;
    for (int y = 0; y < d.height; ++y)
        for (int c = 0; c < d.channels; ++c)
            sum += std::abs(int(at(d, x0, y, c)) - int(at(d, x1, y, c)));
    return sum / (d.height * d.channels);
}

// The same measure as columnStep, turned to compare two rows over all columns and channels.
double rowStep(const Decoded& d, int y0, int y1)
{
    double sum = 0.0;
    for (int x = 0; x < d.width; ++x)
        for (int c = 0; c < d.channels; ++c)
            sum += std::abs(int(at(d, x, y0, c)) - int(at(d, x, y1, c)));
    return sum / (d.width * d.channels);
}

} // namespace

// What the show loads: the size of every committed image and the channel count
// the file itself declares.
TEST(ShowImages, CommittedFilesHaveTheirSizesAndChannels)
{
    struct Expected {
        const char* path;
        int width, height, channels;
    };
    // The committed files are found through this environment variable, so the test fails at once
    // when it is not set.
    const char* root = std::getenv("KOVRA_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    for (const Expected& e : {Expected{"data/img/env.png", 1024, 512, 3}, Expected{"data/img/disp.png", 512, 512, 3},
                              Expected{"data/img/overlay-mockup.png", 1920, 2160, 3},
                              Expected{"data/img/foo.png", 128, 128, 4}}) {
        SCOPED_TRACE(e.path);
        int w = 0, h = 0, c = 0;
        // stbi_info reads the size and channel count without decoding the pixels, which keeps the
        // large images cheap to check.
        ASSERT_TRUE(stbi_info((std::string(root) + "/" + e.path).c_str(), &w, &h, &c)) << stbi_failure_reason();
        EXPECT_EQ(w, e.width);
        EXPECT_EQ(h, e.height);
        EXPECT_EQ(c, e.channels);
    }
}

TEST(ImageGenerators, SmallCallsGiveTheirSizeAndChannels)
{
    struct Case {
        const char* name;
        Bytes png;
        int width, height, channels;
    };
    // The images are generated while this array is built, so a generator that throws ends the test
    // before any case name is traced.
    const Case cases[] = {
        {"env", envPng(64, 32), 64, 32, 3},
        {"disp", dispPng(32), 32, 32, 3},
        {"overlay", overlayPng(320, 360), 320, 360, 3},
        {"sprite", spritePng(32), 32, 32, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decode(c.png);
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
        EXPECT_EQ(d.channels, c.channels);
    }
}

// Compares whole encoded files, so both the drawing and the PNG encoding must be repeatable: no
// clock, unseeded noise or changing metadata.
TEST(ImageGenerators, SameCallSameBytes)
{
    EXPECT_EQ(spritePng(32), spritePng(32));
    EXPECT_EQ(envPng(64, 32), envPng(64, 32));
}

TEST(ImageGenerators, RejectSizesTheyCannotMake)
{
    EXPECT_THROW(makeEnvironment(100, 30), std::invalid_argument); // not 2:1
    EXPECT_THROW(makeOverlay(1920, 1080), std::invalid_argument);  // one panel, not two
    EXPECT_THROW(makeDisplacement(4), std::invalid_argument);
    EXPECT_THROW(makeSprite(0), std::invalid_argument);
    EXPECT_THROW(Image(0, 8, 3), std::invalid_argument);
    // A 4 x 4 image with 3 channels needs 48 bytes, and only 10 are given.
    EXPECT_THROW(encodePng(std::vector<std::uint8_t>(10), 4, 4, 3), std::invalid_argument);
}

TEST(ImageGenerators, MissingFontIsNamed)
{
    try {
        // The constructor must throw for a missing file, and the message must carry the path so
        // that a user can see which font to install.
        Font font("/nonexistent/NoSuchFont.ttf");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/NoSuchFont.ttf"), std::string::npos);
    }
}

// The environment wraps around: the seam column pair steps no more than
// neighbouring columns do.
TEST(ImageGenerators, EnvironmentWrapsAtTheSeam)
{
    const Decoded d = decode(envPng(256, 128));
    // The largest step between adjacent columns is the yardstick, so the limit follows the image's
    // own contrast instead of a fixed number.
    double neighbours = 0.0;
    for (int x = 0; x + 1 < d.width; ++x)
        neighbours = std::max(neighbours, columnStep(d, x, x + 1));
    EXPECT_LE(columnStep(d, d.width - 1, 0), neighbours);
}

TEST(ImageGenerators, DisplacementTilesAndIsGrey)
{
    const Decoded d = decode(dispPng(64));
    double columns = 0.0, rows = 0.0;
    for (int i = 0; i + 1 < 64; ++i) {
        columns = std::max(columns, columnStep(d, i, i + 1));
        rows = std::max(rows, rowStep(d, i, i + 1));
    }
    // Column 63 meets column 0 when the texture repeats, and likewise for rows, so those steps are
    // held to the largest one inside the image.
    EXPECT_LE(columnStep(d, 63, 0), columns);
    EXPECT_LE(rowStep(d, 63, 0), rows);
    int lowest = 255, highest = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // These assert rather than expect, so a coloured image stops at its first bad pixel
            // instead of reporting thousands.
            ASSERT_EQ(at(d, x, y, 0), at(d, x, y, 1));
            ASSERT_EQ(at(d, x, y, 0), at(d, x, y, 2));
            lowest = std::min(lowest, int(at(d, x, y, 0)));
            highest = std::max(highest, int(at(d, x, y, 0)));
        }
    EXPECT_LT(lowest, 32); // uses the range
    EXPECT_GT(highest, 224);
}

TEST(ImageGenerators, SpriteFadesToNothingAtItsEdges)
{
    // The border must be zero in colour as well as alpha, so all four channels are checked along
    // the four sides.
    const Decoded d = decode(spritePng(64));
    for (int i = 0; i < 64; ++i)
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(at(d, i, 0, c), 0);
            EXPECT_EQ(at(d, i, 63, c), 0);
            EXPECT_EQ(at(d, 0, i, c), 0);
            EXPECT_EQ(at(d, 63, i, c), 0);
        }
    EXPECT_GT(at(d, 32, 32, 3), 240);
    // Along a diagonal, which misses the flare: the faint ring stands out of the
    // glow around radius 0.56, and beyond it alpha only falls.
    EXPECT_GT(at(d, 44, 44, 3), at(d, 41, 41, 3));
    EXPECT_LT(at(d, 44, 44, 3), 128);
    // Starts at 48, radius about 0.73, clear of the ring, and stops at 62 because each step reads
    // the next pixel too.
    for (int i = 48; i < 63; ++i)
        EXPECT_LE(at(d, i + 1, i + 1, 3), at(d, i, i, 3)) << i;
}

// Black is transparent when the overlay is added: the space around the
// graphics must be exactly zero, and both panels must carry graphics.
TEST(ImageGenerators, OverlayIsMostlyExactBlackWithGraphicsInBothPanels)
{
    const Decoded d = decode(overlayPng(640, 720));
    std::size_t zeros = 0;
    // Counts bytes, not pixels: a pure red pixel would still add two zeros.
    for (unsigned char v : d.pixels)
        zeros += v == 0;
    EXPECT_GT(static_cast<double>(zeros) / static_cast<double>(d.pixels.size()), 0.85);
    for (int panel = 0; panel < 2; ++panel) {
        int lit = 0;
        // The panels are stacked, so panel 0 covers rows 0 to 359 and panel 1 rows 360 to 719. A
        // pixel counts as lit by its red channel alone.
        for (int y = panel * 360; y < panel * 360 + 360; ++y)
            for (int x = 0; x < 640; ++x)
                lit += at(d, x, y, 0) > 128;
        EXPECT_GT(lit, 500) << "panel " << panel;
    }
    // The corners outside the frame marks and the middle of the gap between
    // the panels' frames are empty.
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(at(d, 2, 2, c), 0);
        EXPECT_EQ(at(d, 320, 359, c), 0);
        EXPECT_EQ(at(d, 637, 717, c), 0);
    }
}

TEST(Raster, DitherLeavesBlackBlackAndMidGreyWithinAStep)
{
    Image image(16, 16, 3);
    // Only the right half is painted. The left half relies on a new image starting out black.
    for (int y = 0; y < 16; ++y)
        for (int x = 8; x < 16; ++x)
            for (int c = 0; c < 3; ++c)
                image.at(x, y, c) = 0.5f;
    const auto bytes = image.quantise(true, 7u);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const int v = bytes[static_cast<std::size_t>((y * 16 + x) * 3)];
            if (x < 8)
                EXPECT_EQ(v, 0);
            else
                EXPECT_NEAR(v, 127.5, 1.5);
        }
}

TEST(Raster, RectangleCoverageIsItsArea)
{
    Image image(4, 4, 1);
    // The rectangle runs from (0.5, 1.0) to (2.5, 1.5). Pixel 0 of row 1 is covered half across
    // and half down, 0.25; pixel 1 fully across and half down, 0.5; pixel 2 again 0.25. Together
    // that is the area, 1.0.
    image.fillRect(0.5f, 1.0f, 2.5f, 1.5f, {1.0f, 1.0f, 1.0f});
    float total = 0.0f;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            total += image.at(x, y, 0);
    EXPECT_FLOAT_EQ(total, 1.0f); // 2 x 0.5 pixels
    EXPECT_FLOAT_EQ(image.at(0, 1, 0), 0.25f);
    EXPECT_FLOAT_EQ(image.at(1, 1, 0), 0.5f);
}
