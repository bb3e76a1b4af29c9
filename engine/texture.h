// Kovra::Texture: one GL texture and the target it was made for, empty or
// decoded from an image file. One process-wide record remembers the texture
// bound last (for all units together): a repeated bind is skipped and logged.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Kovra {

// One level of a mipmap chain below an image: half the size of the level above
// (at least 1), each texel the mean of the 2 x 2 it covers; packed like the image.
struct MipLevel {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<unsigned char> pixels;
};

// A decoded image: rows top first, tightly packed 8-bit channels (3 or 4),
// with its mipmap chain down to 1 x 1, built where it was decoded.
class Image {
public:
    // stbi_load with the channels wanted; throws KFileException
    // "Failed to open file \"path\"" when the file cannot be decoded.
    Image(const char* path, int channelsWanted);
    ~Image() = default; // the pixels go with stbi_image_free

    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    int32_t width() const { return w; }
    int32_t height() const { return h; }
    int32_t channels() const { return fileChannels; } // as found in the file
    const unsigned char* pixels() const { return data.get(); }
    // Levels 1, 2, ... of the chain, as GL sizes them.
    const std::vector<MipLevel>& mipmaps() const { return *levels; }

    // Begins decoding the file on a prefetch thread (see Kovra::Prefetch);
    // the Image made later for the same path and channels takes the result.
    static void prefetch(const char* path, int channelsWanted);

private:
    int32_t w = 0;
    int32_t h = 0;
    int32_t fileChannels = 0;
    std::shared_ptr<const unsigned char> data; // shared only with a prefetch taken twice
    std::shared_ptr<const std::vector<MipLevel>> levels;
};

class Texture {
public:
    // glGenTextures and a bind (the new texture becomes the bound record).
    explicit Texture(GLenum target);
    // As above, then the image uploaded with linear filters and mipmaps.
    // alpha: 4 channels (GL_RGBA), else 3 (GL_RGB). The mip levels come from
    // the image's own chain: on a software renderer glGenerateMipmap costs a
    // shader compile and a pass per level on this thread.
    Texture(const char* path, GLenum target, bool alpha);
    ~Texture(); // glDeleteTextures; clears the bound record if it names this texture

    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    // The moved-from texture owns no name; the bound record follows the move.
    Texture(Texture&& other) noexcept;
    Texture& operator=(Texture&& other) noexcept;

    void bind();                                   // glBindTexture unless bound last (then a WARNING)
    void unbind();                                 // glBindTexture(target, 0); throws unless bound last
    void setUnit(GLuint unit);                     // glActiveTexture(GL_TEXTURE0 + unit)
    void setFilters(GLint magnification, GLint minification); // both filters, then glGenerateMipmap
    void setParameter(GLenum name, GLint value);   // glTexParameteri on target
    void image2D(GLenum imageTarget, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                 GLint border, GLenum format, GLenum type, const void* pixels); // glTexImage2D

    GLuint id() const { return textureId; }
    GLenum target() const { return textureTarget; }

    // The texture bound last by bind() or a constructor; null after unbind().
    static const Texture* bound();

private:
    GLenum textureTarget = 0;
    GLuint textureId = 0;
};

} // namespace Kovra
