#include "engine/texture.h"

#include "engine/core/exceptions.h"
#include "engine/core/input_file.h"
#include "engine/core/log.h"
#include "engine/core/prefetch.h"

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace Kovra {

namespace {

// The texture bound last, on whichever unit: one record for the whole process.
const Texture* boundTexture = nullptr;

} // namespace

// ---- Image -----------------------------------------------------------------

namespace {

// A decoded file as stb_image gives it, with its mipmap chain; no pixels when
// it cannot be decoded.
struct Decoded {
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;
    std::shared_ptr<const unsigned char> pixels;
    std::shared_ptr<std::vector<MipLevel>> mipmaps = std::make_shared<std::vector<MipLevel>>();
    std::string problem; // why there are no pixels
};

// The next level down: each texel the rounded mean of the 2 x 2 above it (a
// side of 1 pairs a texel with itself; an odd side drops its last texel).
MipLevel halved(const unsigned char* pixels, int32_t width, int32_t height, int channels)
{
    MipLevel level{std::max(1, width / 2), std::max(1, height / 2), {}};
    level.pixels.resize(static_cast<std::size_t>(level.width) * level.height * channels);
    const std::size_t stride = static_cast<std::size_t>(width) * channels;
    const int nextColumn = width > 1 ? channels : 0;
    const std::size_t nextRow = height > 1 ? stride : 0;
    unsigned char* out = level.pixels.data();
    for (int32_t y = 0; y < level.height; ++y) {
        const unsigned char* top = pixels + static_cast<std::size_t>(2 * y) * stride;
        const unsigned char* bottom = top + nextRow;
        for (int32_t x = 0; x < level.width; ++x) {
            const std::size_t left = static_cast<std::size_t>(2 * x) * channels;
            const std::size_t right = left + nextColumn;
            for (int c = 0; c < channels; ++c)
                *out++ = static_cast<unsigned char>(
                    (top[left + c] + top[right + c] + bottom[left + c] + bottom[right + c] + 2) / 4);
        }
    }
    return level;
}

std::shared_ptr<Decoded> decode(const char* path, int channelsWanted)
{
    auto decoded = std::make_shared<Decoded>();
    // Read by our own reader, which takes regular files only and no more than an
    // image could need: the decoder's own opening would wait for ever on a FIFO.
    const std::optional<std::string> bytes = readTextFile(path, decoded->problem, kMaxImageFileBytes);
    if (!bytes)
        return decoded;
    unsigned char* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes->data()),
                                                  static_cast<int>(bytes->size()), &decoded->width, &decoded->height,
                                                  &decoded->channels, channelsWanted);
    if (pixels == nullptr) {
        const char* reason = stbi_failure_reason();
        decoded->problem = std::string("not an image the decoder reads (") + (reason ? reason : "unknown") + ")";
        return decoded;
    }
    decoded->pixels.reset(pixels, [](const unsigned char* freed) { stbi_image_free(const_cast<unsigned char*>(freed)); });
    const unsigned char* above = pixels;
    int32_t width = decoded->width;
    int32_t height = decoded->height;
    while (width > 1 || height > 1) {
        decoded->mipmaps->push_back(halved(above, width, height, channelsWanted));
        above = decoded->mipmaps->back().pixels.data();
        width = decoded->mipmaps->back().width;
        height = decoded->mipmaps->back().height;
    }
    return decoded;
}

std::string prefetchKey(const char* path, int channelsWanted)
{
    return "image " + std::to_string(channelsWanted) + " " + path;
}

} // namespace

void Image::prefetch(const char* path, int channelsWanted)
{
    Prefetch::instance().start<Decoded>(prefetchKey(path, channelsWanted),
                                        [file = std::string(path), channelsWanted] { return decode(file.c_str(), channelsWanted); });
}

Image::Image(const char* path, int channelsWanted)
{
    Log::instance().debug("Loading image \"%s\"", path);
    bool prefetched = false;
    std::shared_ptr<Decoded> decoded;
    if (Prefetch::running())
        decoded = Prefetch::instance().take<Decoded>(prefetchKey(path, channelsWanted), prefetched);
    if (!prefetched)
        decoded = decode(path, channelsWanted);
    if (decoded == nullptr || decoded->pixels == nullptr) {
        // The exception's text is fixed and says nothing of the cause: the line before it does.
        Log::instance().warning("Cannot load image \"%s\": %s.", path,
                                decoded ? decoded->problem.c_str() : "not decoded");
        throw KFileException(std::string("Failed to open file \"") + path + "\"");
    }
    w = decoded->width;
    h = decoded->height;
    fileChannels = decoded->channels;
    data = decoded->pixels;
    levels = decoded->mipmaps;
}

// ---- Texture ---------------------------------------------------------------

Texture::Texture(GLenum target)
    : textureTarget(target)
{
    Log::instance().debug("  Texture(target)");
    glGenTextures(1, &textureId);
    Log::instance().debug("  textureID = %i", textureId);
    bind();
}

// Delegates to the empty constructor, so a throw below still runs the
// destructor: "~Texture()" is logged and the name deleted.
Texture::Texture(const char* path, GLenum target, bool alpha)
    : Texture(target)
{
    Log::instance().debug("Texture(%s)", path);
    const int channels = alpha ? 4 : 3;
    const GLenum format = alpha ? GL_RGBA : GL_RGB;
    const Image image(path, channels);
    if (textureTarget != GL_TEXTURE_2D)
        throw Kexception("Kovra::Texture loader for the asked target has not been implemented.");

    // Decoded rows are tightly packed; a row of 3-byte pixels need not be a multiple of 4 bytes.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(textureTarget, 0, static_cast<GLint>(format), image.width(), image.height(), 0, format,
                 GL_UNSIGNED_BYTE, image.pixels());
    // Every level before the filters: with the default mipmapping filter
    // the driver sizes the storage for the whole chain at level 0.
    GLint level = 1;
    for (const MipLevel& mip : image.mipmaps())
        glTexImage2D(textureTarget, level++, static_cast<GLint>(format), mip.width, mip.height, 0, format,
                     GL_UNSIGNED_BYTE, mip.pixels.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glTexParameteri(textureTarget, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(textureTarget, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
}

Texture::~Texture()
{
    // A later texture at this address must not be taken for bound.
    if (boundTexture == this)
        boundTexture = nullptr;
    if (textureId == 0)
        return; // moved from: nothing of its own to release
    Log::instance().debug("~Texture()");
    glDeleteTextures(1, &textureId);
}

Texture::Texture(Texture&& other) noexcept
    : textureTarget(other.textureTarget)
    , textureId(std::exchange(other.textureId, 0))
{
    if (boundTexture == &other)
        boundTexture = this;
}

Texture& Texture::operator=(Texture&& other) noexcept
{
    if (this != &other) {
        if (boundTexture == this)
            boundTexture = nullptr;
        if (textureId != 0)
            glDeleteTextures(1, &textureId);
        textureTarget = other.textureTarget;
        textureId = std::exchange(other.textureId, 0);
        if (boundTexture == &other)
            boundTexture = this;
    }
    return *this;
}

void Texture::bind()
{
    if (boundTexture == this) {
        Log::instance().warning("Texture %d already binded", textureId);
        return;
    }
    glBindTexture(textureTarget, textureId);
    boundTexture = this;
}

void Texture::unbind()
{
    if (boundTexture != this)
        throw Kexception("Texture not binded");
    boundTexture = nullptr;
    glBindTexture(textureTarget, 0);
}

void Texture::setUnit(GLuint unit)
{
    glActiveTexture(GL_TEXTURE0 + unit);
}

void Texture::setFilters(GLint magnification, GLint minification)
{
    glTexParameteri(textureTarget, GL_TEXTURE_MAG_FILTER, magnification);
    glTexParameteri(textureTarget, GL_TEXTURE_MIN_FILTER, minification);
    glGenerateMipmap(textureTarget);
}

void Texture::setParameter(GLenum name, GLint value)
{
    glTexParameteri(textureTarget, name, value);
}

void Texture::image2D(GLenum imageTarget, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                      GLint border, GLenum format, GLenum type, const void* pixels)
{
    glTexImage2D(imageTarget, level, internalFormat, width, height, border, format, type, pixels);
}

const Texture* Texture::bound()
{
    return boundTexture;
}

} // namespace Kovra
