// Test-side GL helpers for the mesh and camera tests: a tiny program built with
// raw GL, an off-screen RGBA8 target to read pixels back from, and a trace of
// the buffer calls the engine makes (GLEW's entry points wrapped while a trace lives).
#pragma once

#include <GL/glew.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Kovra::test {

class Program {
public:
    Program(const char* vertexSource, const char* fragmentSource);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    void use() const { glUseProgram(id); }
    GLint uniform(const char* name) const { return glGetUniformLocation(id, name); }

private:
    GLuint id = 0;
};

// A framebuffer of its own, bound (with a matching viewport) while it lives;
// the previous framebuffer and viewport come back on destruction.
class OffscreenTarget {
public:
    OffscreenTarget(int width, int height);
    ~OffscreenTarget();
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    bool complete() const;
    // Reads the whole target; pixel(x, y) then has y = 0 at the bottom.
    void read();
    std::array<uint8_t, 4> pixel(int x, int y) const;
    int litPixels() const; // pixels with any non-zero colour channel
    // Writes a PPM into $KOVRA_TEST_SNAPSHOTS when that is set, for a human to look at.
    void snapshot(const std::string& name) const;

private:
    int width, height;
    GLuint framebuffer = 0, colour = 0;
    GLint previousFramebuffer = 0;
    std::array<GLint, 4> previousViewport{};
    std::vector<uint8_t> pixels;
};

// While alive, glBufferData, glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ...) and
// glDeleteBuffers are written as lines to standard output (so they interleave
// with the log in a capture) and the uploads are kept.
class BufferCallTrace {
public:
    struct Upload {
        GLenum target;
        GLuint buffer; // the name bound to the target at the time of the call
        std::vector<uint8_t> bytes;
    };

    BufferCallTrace();
    ~BufferCallTrace();
    BufferCallTrace(const BufferCallTrace&) = delete;
    BufferCallTrace& operator=(const BufferCallTrace&) = delete;

    const std::vector<Upload>& uploads() const;
};

} // namespace Kovra::test
