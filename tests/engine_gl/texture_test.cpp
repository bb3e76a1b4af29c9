// Textures against the real context. glBindTexture is a GL 1.1 symbol, so
// whether a bind reached GL is read back from GL_TEXTURE_BINDING_2D.
#include "engine/core/exceptions.h"
#include "engine/texture.h"
#include "tests/engine_gl/test_files.h"
#include "tests/support/capture_stdout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using Kovra::Kexception;
using Kovra::KFileException;
using Kovra::Texture;
using Kovra::test::StdoutCapture;
using Kovra::test::TempDir;
using testing::Contains;
using testing::ElementsAre;
using testing::StartsWith;

namespace {

// GL answers for the active texture unit only, so a test that switches units has to mind which one
// is active.
GLuint boundTexture2D()
{
    GLint name = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    return static_cast<GLuint>(name);
}

// For state made of a single integer: a name with several values would write past the one
// variable.
GLint integer(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// The texel bytes of a level, tightly packed, read without disturbing the binding.
std::vector<unsigned char> texels(GLuint texture, GLenum format, int channels, int width, int height, GLint level = 0)
{
    // The binding is saved and put back with plain GL calls, which leave the record kept by
    // Texture alone. A bind() here would change what the tests are checking.
    const GLuint previous = boundTexture2D();
    const GLint alignment = integer(GL_PACK_ALIGNMENT);
    glBindTexture(GL_TEXTURE_2D, texture);
    // With GL's default alignment of 4, a row of 3 RGB texels would take 12 bytes instead of 9 and
    // the read would run past the buffer. width and height must be those of the level asked for,
    // since they size that buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<unsigned char> out(static_cast<std::size_t>(width) * height * channels);
    glGetTexImage(GL_TEXTURE_2D, level, format, GL_UNSIGNED_BYTE, out.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    glBindTexture(GL_TEXTURE_2D, previous);
    return out;
}

// Binds and restores as texels() does. For a level that was never defined GL gives a width of 0,
// which the mipmap test uses to find the end of the chain.
GLint levelParameter(GLuint texture, GLint level, GLenum name)
{
    const GLuint previous = boundTexture2D();
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &value);
    glBindTexture(GL_TEXTURE_2D, previous);
    return value;
}

std::string alreadyBound(const Texture& texture)
{
    return "WARNING - Texture " + std::to_string(texture.id()) + " already binded";
}

class TextureTest : public testing::Test {
protected:
    // The helpers ask about the active unit. Starting from unit 0 keeps a test independent of one
    // that left early through a failed ASSERT while another unit was active.
    void SetUp() override { glActiveTexture(GL_TEXTURE0); }
    TempDir dir;
};

} // namespace

TEST_F(TextureTest, ASecondBindOnlyWarns)
{
    Texture a(GL_TEXTURE_2D);
    Texture b(GL_TEXTURE_2D); // b is the record now
    StdoutCapture capture;
    // b was bound by its constructor, so this bind is a real change and logs nothing.
    a.bind();
    EXPECT_EQ(boundTexture2D(), a.id());
    // Behind the engine's back, so a GL bind would show.
    glBindTexture(GL_TEXTURE_2D, b.id());
    // The record says a while GL holds b. A bind that trusts the record is skipped, so b stays
    // bound in GL and only the warning appears.
    a.bind();
    EXPECT_EQ(boundTexture2D(), b.id()) << "the second bind reached GL";
    EXPECT_THAT(capture.lines(), ElementsAre(alreadyBound(a)));
    // Puts GL back in step with the record before the two textures are destroyed.
    glBindTexture(GL_TEXTURE_2D, a.id());
}

TEST_F(TextureTest, AlternatingTexturesBindEveryTimeWithoutWarning)
{
    Texture a(GL_TEXTURE_2D);
    Texture b(GL_TEXTURE_2D);
    StdoutCapture capture;
    // The second turn of a must reach GL again: only the texture bound last counts as bound, not
    // every one that ever was.
    for (Texture* texture : {&a, &b, &a}) {
        texture->bind();
        EXPECT_EQ(boundTexture2D(), texture->id());
        EXPECT_EQ(Texture::bound(), texture);
    }
    EXPECT_EQ(capture.text(), "");
}

TEST_F(TextureTest, UnbindOnceClearsTheRecordAndTwiceThrows)
{
    Texture a(GL_TEXTURE_2D);
    Texture b(GL_TEXTURE_2D);
    a.bind();
    a.unbind();
    EXPECT_EQ(boundTexture2D(), 0u);
    EXPECT_EQ(Texture::bound(), nullptr);
    // The exception is caught by hand, not with EXPECT_THROW, so that its text can be checked too.
    try {
        a.unbind();
        FAIL() << "a second unbind went through";
    } catch (const Kexception& e) {
        EXPECT_STREQ(e.what(), "Texture not binded");
    }

    // Unbinding a texture other than the one bound last changes nothing.
    b.bind();
    // The record names b, so unbinding a is refused before it changes either the record or GL.
    EXPECT_THROW(a.unbind(), Kexception);
    EXPECT_EQ(Texture::bound(), &b);
    EXPECT_EQ(boundTexture2D(), b.id());
}

TEST_F(TextureTest, ANewTextureIsBoundAlready)
{
    StdoutCapture capture;
    Texture texture(GL_TEXTURE_2D);
    EXPECT_THAT(capture.lines(), ElementsAre("DEBUG -   Texture(target)",
                                             "DEBUG -   textureID = " + std::to_string(texture.id())));
    EXPECT_EQ(boundTexture2D(), texture.id());

    // A second capture, so the list holds only what bind() prints and not the constructor's two
    // lines.
    StdoutCapture second;
    texture.bind();
    EXPECT_THAT(second.lines(), ElementsAre(alreadyBound(texture)));
    // The bind that only warned left the record in place, so one unbind still succeeds.
    EXPECT_NO_THROW(texture.unbind());
}

// Without clearing, a texture built where the bound one was would be taken for
// bound: its constructor's bind would be skipped and GL would keep the old name.
TEST_F(TextureTest, DestroyingTheBoundTextureClearsTheRecord)
{
    // An optional keeps its value inside itself, so both textures get the same address. That is
    // the case where a stale record would match the new object.
    std::optional<Texture> slot;
    slot.emplace(GL_TEXTURE_2D);
    slot.reset();
    EXPECT_EQ(Texture::bound(), nullptr);

    StdoutCapture capture;
    slot.emplace(GL_TEXTURE_2D);
    EXPECT_EQ(Texture::bound(), &*slot);
    EXPECT_EQ(boundTexture2D(), slot->id());
    // The constructor logs DEBUG lines, so the output is not empty; only a WARNING would mean that
    // its bind was skipped.
    EXPECT_EQ(capture.text().find("WARNING"), std::string::npos);
}

TEST_F(TextureTest, AMissingFileLogsThenThrowsAndFreesTheName)
{
    const std::string path = (dir.path() / "absent.png").string();
    StdoutCapture capture;
    try {
        Texture texture(path.c_str(), GL_TEXTURE_2D, true);
        FAIL() << "a missing file was loaded";
    } catch (const KFileException& e) {
        EXPECT_EQ(std::string(e.what()), "Failed to open file \"" + path + "\"");
    }
    const std::vector<std::string> lines = capture.lines();
    // The count is asserted first, because the checks below index into the list.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "DEBUG -   Texture(target)");
    ASSERT_EQ(lines[1].rfind("DEBUG -   textureID = ", 0), 0u);
    EXPECT_EQ(lines[2], "DEBUG - Texture(" + path + ")");
    EXPECT_EQ(lines[3], "DEBUG - Loading image \"" + path + "\"");
    // The exception's fixed text gives no cause: this line does.
    EXPECT_EQ(lines[4], "WARNING - Cannot load image \"" + path + "\": No such file or directory.");
    // The destructor runs although the file constructor threw. C++ does that only when another
    // constructor it delegates to has already finished, here the one that logged the first two
    // lines.
    EXPECT_EQ(lines[5], "DEBUG - ~Texture()");
    // The object is gone, so its GL name is taken from the digits after the last space of the
    // logged line.
    const GLuint name = static_cast<GLuint>(std::stoul(lines[1].substr(lines[1].rfind(' ') + 1)));
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_EQ(Texture::bound(), nullptr);
}

// The exception's text is the same whatever went wrong; the WARNING before it
// names the file and the cause.
TEST_F(TextureTest, AnImageThatCannotBeLoadedIsNamedWithTheCause)
{
    // A valid PNG, needed as the source of the truncated case below.
    const std::string png = dir.writePng("whole.png", 8, 8, 3, std::vector<unsigned char>(8 * 8 * 3, 99));
    // Stream buffer iterators copy every byte, whereas formatted reading would skip those that
    // look like white space.
    const std::string bytes = [&] {
        std::ifstream file(png, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }();
    struct Case { const char* name; std::string content; const char* cause; };
    // Plain text, an image cut off halfway and an empty file fail at different points of decoding.
    // The expected cause stops at the bracket, so the decoder's own wording after it is left open.
    for (const Case& c : {
             Case{"notes.png", "hello, no picture here\n", "not an image the decoder reads ("},
             Case{"cut.png", bytes.substr(0, bytes.size() / 2), "not an image the decoder reads ("},
             Case{"empty.png", "", "not an image the decoder reads ("},
         }) {
        const std::string path = dir.writeText(c.name, c.content);
        StdoutCapture capture;
        EXPECT_THROW(Kovra::Image(path.c_str(), 3), KFileException) << c.name;
        EXPECT_THAT(capture.lines(), Contains(StartsWith("WARNING - Cannot load image \"" + path + "\": " + c.cause)))
            << c.name;
    }
}

// Decoded ahead on the prefetch threads, an image uploads the same pixels, and
// the log lines and the error of a missing file come where they always do.
TEST_F(TextureTest, APrefetchedImageLoadsAndFailsAsItWouldInPlace)
{
    const std::string image = dir.writePng("ahead.png", 2, 1, 3, {1, 2, 3, 4, 5, 6});
    const std::string missing = (dir.path() / "absent-ahead.png").string();
    // Indexed by the loop's bool: 0 holds the lines of decoding in place, 1 those after a
    // prefetch.
    std::vector<std::string> logs[2];
    for (const bool prefetched : {false, true}) {
        SCOPED_TRACE(prefetched ? "prefetched" : "decoded in place");
        // The channel counts match the loads below, 3 without alpha and 4 with it. Both requests
        // come before the capture, so the comparison covers only what the loads themselves print.
        if (prefetched) {
            Kovra::Image::prefetch(image.c_str(), 3);
            Kovra::Image::prefetch(missing.c_str(), 4);
        }
        StdoutCapture capture;
        {
            // The block destroys the texture before the missing file is tried, so its destructor's
            // line has a fixed place in the log.
            Texture texture(image.c_str(), GL_TEXTURE_2D, false);
            EXPECT_EQ(texels(texture.id(), GL_RGB, 3, 2, 1), (std::vector<unsigned char>{1, 2, 3, 4, 5, 6}));
        }
        EXPECT_THROW(Texture(missing.c_str(), GL_TEXTURE_2D, true), KFileException);
        // The cut drops the varying number after "textureID = ". A line without that text gives
        // npos, and substr then keeps all of it.
        for (std::string line : capture.lines())
            logs[prefetched].push_back(line.substr(0, line.find("textureID = "))); // names may differ
    }
    EXPECT_EQ(logs[1], logs[0]);
}

TEST_F(TextureTest, OnlyTwoDimensionalTexturesLoadFromFiles)
{
    const std::string image = dir.writePng("one.png", 1, 1, 3, {10, 20, 30});
    const std::string missing = (dir.path() / "absent.png").string();
    StdoutCapture capture;
    try {
        // The file is valid, so the target alone causes the failure. The file error is caught
        // ahead of the general exception to tell the two apart.
        Texture texture(image.c_str(), GL_TEXTURE_3D, false);
        FAIL() << "a 3D texture was loaded";
    } catch (const KFileException&) {
        FAIL() << "the file was readable";
    } catch (const Kexception& e) {
        EXPECT_STREQ(e.what(), "Kovra::Texture loader for the asked target has not been implemented.");
    }
    // The texture's name was created before the loader refused the target, and the destructor's
    // line shows that it was cleaned up.
    EXPECT_EQ(capture.lines().back(), "DEBUG - ~Texture()");
    // The file is decoded first: a missing one reports the file.
    EXPECT_THROW(Texture(missing.c_str(), GL_TEXTURE_3D, false), KFileException);
}

// stb_image converts whatever the file holds to the channels asked for.
TEST_F(TextureTest, FileChannelsBecomeRgbOrRgba)
{
    struct Case {
        const char* name;
        int fileChannels;
        std::vector<unsigned char> file; // 2 x 1 pixels
        bool alpha;
        std::vector<unsigned char> expected;
        GLint internalFormat;
    };
    // Grey 40 is repeated as 40, 40, 40. A file's alpha is kept or dropped as asked, and where the
    // file has none it is filled with 255.
    const Case cases[] = {
        {"grey", 1, {40, 200}, false, {40, 40, 40, 200, 200, 200}, GL_RGB},
        {"grey with alpha", 2, {40, 7, 200, 99}, true, {40, 40, 40, 7, 200, 200, 200, 99}, GL_RGBA},
        {"rgba without alpha", 4, {1, 2, 3, 4, 5, 6, 7, 8}, false, {1, 2, 3, 5, 6, 7}, GL_RGB},
        {"rgb with alpha", 3, {1, 2, 3, 5, 6, 7}, true, {1, 2, 3, 255, 5, 6, 7, 255}, GL_RGBA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.writePng(std::string(c.name) + ".png", 2, 1, c.fileChannels, c.file);
        // The alpha flag alone decides between 4 and 3 channels, whatever the file holds.
        Texture texture(path.c_str(), GL_TEXTURE_2D, c.alpha);
        const int channels = c.alpha ? 4 : 3;
        EXPECT_EQ(texels(texture.id(), c.alpha ? GL_RGBA : GL_RGB, channels, 2, 1), c.expected);
        EXPECT_EQ(levelParameter(texture.id(), 0, GL_TEXTURE_INTERNAL_FORMAT), c.internalFormat);
    }
}

// Rows of 3 x 3 bytes are not a multiple of 4: they upload packed all the
// same, top row first, and the unpack alignment is left as it was.
TEST_F(TextureTest, OddWidthRgbRowsUploadExactlyWithoutFlip)
{
    // 18 bytes running from 10 to 10 + 13 * 17 = 231. All fit in a byte and no two are equal, so a
    // shifted or swapped texel shows.
    std::vector<unsigned char> pixels(3 * 3 * 2);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>(10 + 13 * i);
    const std::string path = dir.writePng("odd.png", 3, 2, 3, pixels);

    // 8 is not GL's default, so a loader that reset the alignment to 4 instead of restoring it
    // would fail. Under 8, a 9-byte row would also be read as 16 bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    Texture texture(path.c_str(), GL_TEXTURE_2D, false);
    EXPECT_EQ(integer(GL_UNPACK_ALIGNMENT), 8);
    // Back to GL's default, since this state belongs to the context and outlives the test.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);

    EXPECT_EQ(levelParameter(texture.id(), 0, GL_TEXTURE_WIDTH), 3);
    EXPECT_EQ(levelParameter(texture.id(), 0, GL_TEXTURE_HEIGHT), 2);
    EXPECT_EQ(texels(texture.id(), GL_RGB, 3, 3, 2), pixels);
}

TEST_F(TextureTest, AFileTextureHasLinearFiltersAndMipmaps)
{
    const std::string path = dir.writePng("four.png", 4, 4, 4, std::vector<unsigned char>(64, 128));
    StdoutCapture capture;
    Texture texture(path.c_str(), GL_TEXTURE_2D, true);
    // The list is exact, so a warning about a repeated bind would fail here as well.
    EXPECT_THAT(capture.lines(), ElementsAre("DEBUG -   Texture(target)",
                                             "DEBUG -   textureID = " + std::to_string(texture.id()),
                                             "DEBUG - Texture(" + path + ")",
                                             "DEBUG - Loading image \"" + path + "\""));
    // The filter queries below ask the bound texture, so it has to be this one.
    EXPECT_EQ(Texture::bound(), &texture);
    GLint mag = 0, min = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
    EXPECT_EQ(mag, GL_LINEAR);
    // GL_LINEAR samples level 0 only: the smaller levels exist, but this filter does not use them.
    EXPECT_EQ(min, GL_LINEAR);
    EXPECT_EQ(levelParameter(texture.id(), 2, GL_TEXTURE_WIDTH), 1); // mip chain 4, 2, 1
}

// Each level below the image holds the rounded means of the 2 x 2 texels above
// it; a side of 1 stays 1, an odd side leaves its last texel out.
TEST_F(TextureTest, MipLevelsAverageTheLevelAbove)
{
    struct Case {
        const char* name;
        int width, height, channels;
        std::vector<unsigned char> pixels;
        std::vector<std::vector<unsigned char>> levels; // 1, 2, ...
    };
    // In the first case 0, 10, 1 and 11 average 5.5 and give 6; 20, 31, 21 and 30 average 25.5 and
    // give 26; those two give 16. In the second, alpha 255, 255, 255, 0 gives 191, and the 99s
    // mark the texels left out. In the column, 1 and 102 average 51.5 and give 52, while the four
    // original values would give 51: each level is built from the rounded one above.
    const Case cases[] = {
        {"4 x 2 grey as rgb", 4, 2, 3, {0, 0, 0, 10, 10, 10, 20, 20, 20, 31, 31, 31,
                                        1, 1, 1, 11, 11, 11, 21, 21, 21, 30, 30, 30},
         {{6, 6, 6, 26, 26, 26}, {16, 16, 16}}},
        {"3 x 3 rgba", 3, 3, 4, {4, 0, 0, 255, 8, 0, 0, 255, 99, 99, 99, 99,
                                 12, 0, 0, 255, 16, 0, 0, 0, 99, 99, 99, 99,
                                 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99},
         {{10, 0, 0, 191}}},
        {"1 x 4 column", 1, 4, 3, {0, 0, 0, 2, 2, 2, 100, 100, 100, 103, 103, 103},
         {{1, 1, 1, 102, 102, 102}, {52, 52, 52}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.writePng(std::string(c.name) + ".png", c.width, c.height, c.channels, c.pixels);
        Texture texture(path.c_str(), GL_TEXTURE_2D, c.channels == 4);
        const GLenum format = c.channels == 4 ? GL_RGBA : GL_RGB;
        int width = c.width, height = c.height;
        const auto levels = static_cast<GLint>(c.levels.size());
        for (GLint level = 1; level <= levels; ++level) {
            // Follows GL's own sizes: halve, round down and stop at 1, so 3 becomes 1 and a column
            // of width 1 keeps its width.
            width = std::max(1, width / 2);
            height = std::max(1, height / 2);
            EXPECT_EQ(texels(texture.id(), format, c.channels, width, height, level), c.levels[level - 1])
                << "level " << level;
        }
        // A width of 0 means the level does not exist, so the chain ends where the listed levels
        // do.
        EXPECT_EQ(levelParameter(texture.id(), levels + 1, GL_TEXTURE_WIDTH), 0) << "a level past 1 x 1";
    }
}

// The per-frame spectrum pattern: a unit, a bind, an upload and filters, all on the bound texture.
TEST_F(TextureTest, UploadsAndParametersActOnTheTextureBoundOnTheActiveUnit)
{
    Texture spectrum(GL_TEXTURE_2D);
    // Constructed last, so it stays bound on unit 0 and shows at the end whether the work on unit
    // 12 touched that unit.
    Texture other(GL_TEXTURE_2D);
    // The values run from 0 to 1023/1024, within the range normalised storage can hold, so none is
    // clamped.
    std::vector<float> values(1024);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>(i) / 1024.0f;

    // The unit is chosen before the bind because GL keeps one binding per unit. The upload and the
    // parameters that follow act on whatever is bound on the active one.
    spectrum.setUnit(12);
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0 + 12);
    spectrum.bind();
    spectrum.image2D(GL_TEXTURE_2D, 0, GL_RED, 1024, 1, 0, GL_RED, GL_FLOAT, values.data());
    // The magnification filter comes first and the minification filter second. Two different
    // values make a swap visible in the checks below.
    spectrum.setFilters(GL_NEAREST, GL_LINEAR);
    spectrum.setParameter(GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);

    EXPECT_EQ(boundTexture2D(), spectrum.id());
    GLint mag = 0, min = 0, wrap = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(mag, GL_NEAREST);
    EXPECT_EQ(min, GL_LINEAR);
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
    std::vector<float> back(1024);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_FLOAT, back.data());
    // GL_RED storage is 8-bit normalised: the floats come back to the nearest 1/255.
    for (std::size_t i = 0; i < values.size(); ++i)
        ASSERT_NEAR(back[i], values[i], 0.5f / 255.0f + 1e-6f) << i;
    // Unbinding happens while unit 12 is still active; only then does the test return to unit 0 to
    // look at its binding.
    spectrum.unbind();
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(boundTexture2D(), other.id()) << "unit 0 was disturbed";
}

TEST_F(TextureTest, TheBoundRecordFollowsAMove)
{
    Texture original(GL_TEXTURE_2D);
    const GLuint name = original.id();
    // The record points at an object, not at a GL name, so a move has to redirect it. Otherwise it
    // would go on pointing at the emptied original.
    Texture moved(std::move(original));
    // The original gives up its name, leaving a single owner to delete it.
    EXPECT_EQ(original.id(), 0u);
    EXPECT_EQ(moved.id(), name);
    EXPECT_EQ(Texture::bound(), &moved);
    EXPECT_NO_THROW(moved.unbind());
    // Unbinding does not delete: the name is still a texture, held by the moved object.
    EXPECT_TRUE(glIsTexture(name));
}
