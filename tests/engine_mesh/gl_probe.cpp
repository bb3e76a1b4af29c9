/*
 * Gives the mesh tests raw GL tools that do not depend on the engine's own drawing code. An
 * off-screen target takes over the framebuffer binding and viewport when made; after drawing,
 * read() copies its pixels to memory, and pixel(), litPixels() and snapshot() work from that copy,
 * not from GL. The buffer trace swaps GLEW's function pointers for wrappers that record, print and
 * then forward. Its saved pointers and records are file-level variables, so only one trace may
 * live at a time: a second would save the wrappers as the real functions and recurse.
 */
#include "tests/engine_mesh/gl_probe.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <utility>

namespace Kovra::test {

namespace {

// A failed compile is a non-fatal test failure and the stage is still returned, so Program goes on
// and reports the link failure as well.
GLuint compileStage(GLenum type, const char* source)
{
    const GLuint stage = glCreateShader(type);
    glShaderSource(stage, 1, &source, nullptr);
    glCompileShader(stage);
    GLint ok = GL_FALSE;
    glGetShaderiv(stage, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[1024] = {};
        glGetShaderInfoLog(stage, sizeof log, nullptr, log);
        ADD_FAILURE() << "test shader does not compile: " << log;
    }
    return stage;
}

} // namespace

Program::Program(const char* vertexSource, const char* fragmentSource)
{
    const GLuint vertex = compileStage(GL_VERTEX_SHADER, vertexSource);
    const GLuint fragment = compileStage(GL_FRAGMENT_SHADER, fragmentSource);
    id = glCreateProgram();
    glAttachShader(id, vertex);
    glAttachShader(id, fragment);
    glLinkProgram(id);
    // Attached shaders are only flagged for deletion here; GL frees them together with the
    // program.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(id, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE)
        ADD_FAILURE() << "test program does not link";
}

Program::~Program()
{
    // GL puts off deleting a program that is current, so it is unbound first.
    glUseProgram(0);
    glDeleteProgram(id);
}

OffscreenTarget::OffscreenTarget(int w, int h) : width(w), height(h)
{
    // Both queries must come before the bind and glViewport below, or the destructor would restore
    // this target's own state.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    glGetIntegerv(GL_VIEWPORT, previousViewport.data());
    glGenTextures(1, &colour);
    glBindTexture(GL_TEXTURE_2D, colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    glViewport(0, 0, width, height);
    // Clearing to zero makes untouched pixels read back as 0, which litPixels() and the tests'
    // background checks count on.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
}

OffscreenTarget::~OffscreenTarget()
{
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
    glViewport(previousViewport[0], previousViewport[1], previousViewport[2], previousViewport[3]);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &colour);
}

bool OffscreenTarget::complete() const
{
    // Asks about whichever framebuffer is bound now, so call it while this target is still the
    // bound one.
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void OffscreenTarget::read()
{
    pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
    // Rows must follow each other without padding, because pixel() computes offsets from the width
    // alone.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
}

std::array<uint8_t, 4> OffscreenTarget::pixel(int x, int y) const
{
    // Four bytes a pixel, rows from the bottom: in a 64 wide target (40, 24) starts at (24 * 64 +
    // 40) * 4 = 6304. Needs a read() first and coordinates inside the target, as nothing is
    // checked.
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 4;
    return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
}

int OffscreenTarget::litPixels() const
{
    int lit = 0;
    // Alpha is ignored, so opaque black counts as unlit. Before read() the copy is empty and the
    // result is 0.
    for (std::size_t at = 0; at + 3 < pixels.size(); at += 4)
        if (pixels[at] != 0 || pixels[at + 1] != 0 || pixels[at + 2] != 0)
            ++lit;
    return lit;
}

void OffscreenTarget::snapshot(const std::string& name) const
{
    const char* directory = std::getenv("KOVRA_TEST_SNAPSHOTS");
    if (directory == nullptr)
        return;
    std::ofstream file(std::string(directory) + "/" + name + ".ppm", std::ios::binary);
    file << "P6\n" << width << " " << height << "\n255\n";
    // PPM stores the top row first while GL's row 0 is the bottom one, hence the downward loop.
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x) {
            const auto p = pixel(x, y);
            file.write(reinterpret_cast<const char*>(p.data()), 3);
        }
}

// ---- BufferCallTrace ------------------------------------------------------------

namespace {

PFNGLBUFFERDATAPROC realBufferData = nullptr;
PFNGLBINDBUFFERPROC realBindBuffer = nullptr;
PFNGLDELETEBUFFERSPROC realDeleteBuffers = nullptr;
std::vector<BufferCallTrace::Upload> recordedUploads;

const char* targetName(GLenum target)
{
    switch (target) {
    case GL_ARRAY_BUFFER: return "GL_ARRAY_BUFFER";
    case GL_ELEMENT_ARRAY_BUFFER: return "GL_ELEMENT_ARRAY_BUFFER";
    default: return "other";
    }
}

GLenum bindingQuery(GLenum target)
{
    return target == GL_ELEMENT_ARRAY_BUFFER ? GL_ELEMENT_ARRAY_BUFFER_BINDING : GL_ARRAY_BUFFER_BINDING;
}

void GLAPIENTRY tracedBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage)
{
    GLint bound = 0;
    glGetIntegerv(bindingQuery(target), &bound);
    BufferCallTrace::Upload upload{target, static_cast<GLuint>(bound), {}};
    // The bytes are copied because the caller may free its data after the call; a null pointer
    // leaves them empty.
    if (data != nullptr) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        upload.bytes.assign(bytes, bytes + size);
    }
    recordedUploads.push_back(std::move(upload));
    std::printf("glBufferData %s %lld %s\n", targetName(target), static_cast<long long>(size),
                usage == GL_STATIC_DRAW ? "GL_STATIC_DRAW" : "other");
    realBufferData(target, size, data, usage);
}

void GLAPIENTRY tracedBindBuffer(GLenum target, GLuint buffer)
{
    if (target == GL_ELEMENT_ARRAY_BUFFER)
        std::printf("glBindBuffer GL_ELEMENT_ARRAY_BUFFER %u\n", buffer);
    realBindBuffer(target, buffer);
}

void GLAPIENTRY tracedDeleteBuffers(GLsizei count, const GLuint* buffers)
{
    for (GLsizei i = 0; i < count; ++i)
        std::printf("glDeleteBuffers %u\n", buffers[i]);
    realDeleteBuffers(count, buffers);
}

} // namespace

BufferCallTrace::BufferCallTrace()
{
    // Cleared on start, not on destruction, so a reference from uploads() changes content when the
    // next trace begins.
    recordedUploads.clear();
    // GLEW's gl* names are macros for these pointers, so the swap also reaches calls made inside
    // the engine. GLEW must be initialised by then.
    realBufferData = std::exchange(__glewBufferData, tracedBufferData);
    realBindBuffer = std::exchange(__glewBindBuffer, tracedBindBuffer);
    realDeleteBuffers = std::exchange(__glewDeleteBuffers, tracedDeleteBuffers);
}

BufferCallTrace::~BufferCallTrace()
{
    __glewBufferData = realBufferData;
    __glewBindBuffer = realBindBuffer;
    __glewDeleteBuffers = realDeleteBuffers;
}

const std::vector<BufferCallTrace::Upload>& BufferCallTrace::uploads() const
{
    return recordedUploads;
}

} // namespace Kovra::test
