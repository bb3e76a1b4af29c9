// Test data for the show: a data folder of its own in a temporary directory
// (the repository's shaders, models and images linked in, tracks written by
// the test), the working directory moved into it, and helpers that read what
// a frame left in the GL.
#pragma once

#include "tests/support/temp_dir.h"

#include "engine/fbo.h"

#include <GL/glew.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace Kovra::test {

// A track name and the constant value the tests give it.
struct TrackValue {
    const char* name;
    float value;
};

// A calm, well-framed picture: the model in the middle of the screen, seen
// from the look-at camera, lit, with particles, light feedback, no glitch.
const std::vector<TrackValue>& demoTracks();

// A data folder under a fresh temporary directory: every file of the
// repository's data/shaders, data/models and data/img linked in one by one
// (or copied, with `copy`), except `omit` (a path below data/, e.g.
// "img/env.png"); if `garbage` is set, the omitted file is there but empty,
// which no loader accepts. data/science holds the demo tracks. Removed with
// the object.
class DataFolder {
public:
    explicit DataFolder(const std::string& omit = "", bool garbage = false, bool copy = false);
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

    const std::filesystem::path& root() const { return scratch.path(); } // the folder holding data/

private:
    ScratchDir scratch;
};

// Gives a loaded track one constant key (the device keeps tracks for the whole
// run, so this changes what every handle of that name reads from now on).
void setTrack(const char* name, float value);
void setDemoTracks();

// What a framebuffer holds, read through a read binding so the engine's
// records stay true. RGBA floats, rows bottom first.
std::vector<float> readColour(const Fbo& fbo, unsigned attachment);
std::vector<float> readDepth(const Fbo& fbo);
// The window's back buffer as RGB bytes, rows bottom first.
std::vector<uint8_t> readWindow(int width, int height);
// A texture's level 0 as floats of one channel (GL_RED), restoring the unit's binding.
std::vector<float> readRedTexture(GLuint texture, int width, GLint level = 0);

// GL objects alive now, by kind, found by asking for every name up to a bound.
// A program or shader already flagged for deletion (still current, or still
// attached) counts as gone: GL frees it as soon as it is out of use.
struct GlObjectCount {
    int textures = 0, buffers = 0, framebuffers = 0, programs = 0, shaders = 0, queries = 0, renderbuffers = 0;
    bool operator==(const GlObjectCount&) const = default;
};
GlObjectCount countGlObjects();

// PNG helpers for looking at frames and for the reference frames.
void writePng(const std::filesystem::path& path, const std::vector<uint8_t>& rgb, int width, int height);
bool readPng(const std::filesystem::path& path, std::vector<uint8_t>& rgb, int& width, int& height);

std::filesystem::path sourceDir();

} // namespace Kovra::test
