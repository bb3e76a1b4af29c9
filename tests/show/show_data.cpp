/*
 * Builds the data folder a show test runs in, sets the tracks the show reads, and fetches what a
 * frame drew. One table of track values feeds both ways in: the folder's constructor writes it out
 * as track files, and setDemoTracks puts the same values into the running SyncDevice. The GL
 * helpers need a current context, and the framebuffer readers leave the default framebuffer bound
 * for reading. Pixel rows run bottom first throughout; the PNG helpers flip them on the way out
 * and back in.
 */
#include "tests/show/show_data.h"

#include "timeline/track_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace fs = std::filesystem;

namespace Kovra::test {

// Built on the first call and kept for the run. A track that a test changes should be listed here,
// since setDemoTracks resets only these and another value would leak into later frames.
const std::vector<TrackValue>& demoTracks()
{
    static const std::vector<TrackValue> tracks = {
        // camera: look-at from slightly above, in front of the model
        {"camx", 1.2f}, {"camy", 1.0f}, {"camz", -4.0f}, {"rotx", 0.0f}, {"roty", 0.0f}, {"rotz", 0.0f},
        {"nearz", 0.1f}, {"farz", 60.0f}, {"fov", 50.0f}, {"cam-lat", 70.0f}, {"cam-lon", 30.0f},
        {"cam-rad", 4.5f}, {"cameraMode", 1.0f},
        {"camera-noise-x", 2.0f}, {"camera-noise-y", 2.0f}, {"camera-noise-z", 1.0f},
        {"camera-noise-velocity", 0.3f},
        // shape: a seven-pointed star in both profiles
        {"SSsta1a", 1.0f}, {"SSstb1a", 1.0f}, {"SSstm1a", 7.0f}, {"SSstn11a", 0.2f}, {"SSstn21a", 1.7f},
        {"SSstn31a", 1.7f}, {"SSsta1b", 1.0f}, {"SSstb1b", 1.0f}, {"SSstm1b", 7.0f}, {"SSstn12b", 0.2f},
        {"SSsta22b", 1.7f}, {"SSsta32b", 1.7f}, {"modeltype", 0.0f}, {"triangularize-model", 1.0f},
        {"triangularize-bg", 1.0f}, {"fftAmplitude", 0.3f}, {"fftChannel", 2.0f}, {"fft-smoother", 0.5f},
        // light and occlusion
        {"lightAx", 2.0f}, {"lightAy", 2.5f}, {"lightAz", 1.0f}, {"lightAi", 5.0f}, {"ssaoRad", 0.35f},
        {"rcRad", 0.5f},
        // feedback: a short echo
        {"feedback-amount", 0.6f}, {"feedback-type", 0.0f}, {"feedback-wet", 1.0f}, {"feedback-dry", 1.0f},
        {"feedback-zoom", 0.01f}, {"feedback-noiseamount", 0.3f}, {"feedback-noisefreq", 3.0f},
        {"feedback-macrosize", 16.0f}, {"feedback-smudging", 0.0f}, {"feedback-smudgestep", 1.0f},
        {"feedback-regularization", 0.5f},
        // grade, overlay, distortion, glitch, background, particles
        {"Post-brightness", 0.0f}, {"Post-hueshift", 0.0f}, {"Post-saturation", 0.0f},
        {"overlay-layer-visibility", 0.0f}, {"dist-amplitude", 0.0f}, {"dist-height", 5.0f},
        {"dist-seed", 0.0f}, {"glitch-box", 0.0f}, {"glitch-box-x", 0.3f}, {"glitch-box-y", 0.3f},
        {"glitch-box-z", 0.3f}, {"glitch-box-offset-y", 0.0f}, {"sbox-x", 0.0f}, {"sbox-y", 0.0f},
        {"sbox-z", 0.0f}, {"show-particles", 1.0f}, {"spectraaliDebuggeri", 0.0f}, {"e", 0.0f},
    };
    return tracks;
}

// Without the variable, the answer follows the working directory at the moment of the call. Code
// that has already moved into a data folder needs the variable to reach the repository.
fs::path sourceDir()
{
    const char* dir = std::getenv("KOVRA_SOURCE_DIR");
    return dir != nullptr ? fs::path(dir) : fs::current_path();
}

namespace {

// Writes a file with a single key at row 0, which makes the track constant. The name goes into the
// file name unchanged: "camx" becomes sync_camx.track.
void writeTrack(const fs::path& science, const TrackValue& track)
{
    const std::vector<uint8_t> bytes = encodeTrackFile({SyncKey{0, track.value, 0}});
    std::ofstream out(science / (std::string("sync_") + track.name + ".track"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

DataFolder::DataFolder(const std::string& omit, bool garbage, bool copy)
{
    const fs::path data = root() / "data";
    for (const char* folder : {"shaders", "models", "img"}) {
        fs::create_directories(data / folder);
        for (const fs::directory_entry& entry : fs::directory_iterator(sourceDir() / "data" / folder)) {
            // Joined with a forward slash to match the form of `omit`, such as "img/env.png".
            const std::string relative = std::string(folder) + "/" + entry.path().filename().string();
            if (relative == omit)
                continue;
            if (copy)
                fs::copy_file(entry.path(), data / relative);
            else
                fs::create_symlink(entry.path(), data / relative);
        }
    }
    // The omitted file was not linked above, so this creates a new empty one; opening a link for
    // writing would empty the repository's file. With an empty `omit` the path would be the data
    // folder itself.
    if (garbage && !omit.empty())
        std::ofstream{data / omit};
    fs::create_directories(data / "science");
    for (const TrackValue& track : demoTracks())
        writeTrack(data / "science", track);
}

void setTrack(const char* name, float value)
{
    // Replaces the whole key list, so keys loaded from a file are gone as well.
    SyncDevice::instance().getTrack(name).keys = {SyncKey{0, value, 0}};
}

void setDemoTracks()
{
    for (const TrackValue& track : demoTracks())
        setTrack(track.name, track.value);
}

// `attachment` counts from 0 and is added to GL_COLOR_ATTACHMENT0. Each pixel takes four floats,
// so rows are never padded at the usual pack alignment of 4.
std::vector<float> readColour(const Fbo& fbo, unsigned attachment)
{
    std::vector<float> pixels(static_cast<std::size_t>(fbo.width()) * fbo.height() * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo.id());
    glReadBuffer(GL_COLOR_ATTACHMENT0 + attachment);
    glReadPixels(0, 0, fbo.width(), fbo.height(), GL_RGBA, GL_FLOAT, pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return pixels;
}

std::vector<float> readDepth(const Fbo& fbo)
{
    std::vector<float> pixels(static_cast<std::size_t>(fbo.width()) * fbo.height());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo.id());
    glReadPixels(0, 0, fbo.width(), fbo.height(), GL_DEPTH_COMPONENT, GL_FLOAT, pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return pixels;
}

std::vector<uint8_t> readWindow(int width, int height)
{
    std::vector<uint8_t> pixels(static_cast<std::size_t>(width) * height * 3);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    // Rows of RGB bytes need not be a multiple of 4 long. At the default alignment of 4, a width
    // of 5 would pad its 15-byte rows to 16 and write past the end of the vector.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// glGetTexImage writes the whole level, so `width` has to be the full texel count of that level,
// which suits a texture one row high.
std::vector<float> readRedTexture(GLuint texture, int width, GLint level)
{
    std::vector<float> values(static_cast<std::size_t>(width));
    GLint activeUnit = 0, previous = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
    // The 2D binding belongs to the active unit, so the unit is switched before the old binding is
    // read. The restore runs the other way round: binding first, then unit.
    glActiveTexture(GL_TEXTURE31);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RED, GL_FLOAT, values.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    glActiveTexture(static_cast<GLenum>(activeUnit));
    return values;
}

// A generated name counts only once it has been bound, because glIsTexture and its like say no
// until then. Each kind has its own names, except that programs and shaders share theirs, so one
// number can add to several counts. Names above 4096 are not seen.
GlObjectCount countGlObjects()
{
    GlObjectCount count;
    for (GLuint name = 1; name <= 4096; ++name) {
        count.textures += glIsTexture(name) ? 1 : 0;
        count.buffers += glIsBuffer(name) ? 1 : 0;
        count.framebuffers += glIsFramebuffer(name) ? 1 : 0;
        GLint flagged = GL_FALSE;
        if (glIsProgram(name)) {
            glGetProgramiv(name, GL_DELETE_STATUS, &flagged);
            count.programs += flagged ? 0 : 1;
        }
        if (glIsShader(name)) {
            glGetShaderiv(name, GL_DELETE_STATUS, &flagged);
            count.shaders += flagged ? 0 : 1;
        }
        count.queries += glIsQuery(name) ? 1 : 0;
        count.renderbuffers += glIsRenderbuffer(name) ? 1 : 0;
    }
    return count;
}

void writePng(const fs::path& path, const std::vector<uint8_t>& rgb, int width, int height)
{
    // Rows arrive bottom first; PNG wants the top first.
    stbi_flip_vertically_on_write(1);
    stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3);
}

// Asks for three channels whatever the file holds, so the result compares byte for byte with
// readWindow's. On failure it returns false and leaves `rgb` as it was.
bool readPng(const fs::path& path, std::vector<uint8_t>& rgb, int& width, int& height)
{
    stbi_set_flip_vertically_on_load(1);
    int channels = 0;
    unsigned char* pixels = stbi_load(path.c_str(), &width, &height, &channels, 3);
    // The flip setting is global to the library's loader, so it is put back before anything can
    // return.
    stbi_set_flip_vertically_on_load(0);
    if (pixels == nullptr)
        return false;
    rgb.assign(pixels, pixels + static_cast<std::size_t>(width) * height * 3);
    stbi_image_free(pixels);
    return true;
}

} // namespace Kovra::test
