// Vertex data over OpenGL: buffer objects, the program's one vertex array,
// the full-screen quad of every post-processing pass, and the abstract bases
// that the show's objects derive from.
//
// Sections: BufferObject · VertexArray · ScreenQuad · Renderable · Scene
#pragma once

#include "engine/shader.h"

#include <GL/glew.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Kovra {

// ---- BufferObject ----------------------------------------------------------
// One GL buffer that remembers the target it was last bound to. Uploads act on
// whatever GL has bound to that target: callers bind first.
class BufferObject {
public:
    // glGenBuffers; with a non-zero target also glBindBuffer (left bound).
    explicit BufferObject(GLenum target);
    // glDeleteBuffers. Not virtual: buffers are held by value, never deleted through a base.
    ~BufferObject();

    BufferObject(const BufferObject&) = delete;
    BufferObject& operator=(const BufferObject&) = delete;
    BufferObject(BufferObject&& other) noexcept;
    BufferObject& operator=(BufferObject&& other) noexcept;

    // glBindBuffer(target, id); the target is remembered for setData/setSubData.
    virtual void bind(GLenum target);
    // glBufferData on the remembered target.
    virtual void setData(GLsizeiptr size, const void* data, GLenum usage);
    // glBufferSubData on the remembered target.
    virtual void setSubData(GLintptr offset, GLsizeiptr size, const void* data);

    GLuint id() const { return bufferId; }
    GLenum target() const { return boundTarget; }

private:
    GLuint bufferId = 0;
    GLenum boundTarget = 0;
};

// ---- VertexArray -----------------------------------------------------------
// The single vertex array object of the whole program. All attribute state
// lives in it and carries over between draws, so whoever sets a divisor or
// enables an attribute that the next draw must not see resets it afterwards.
class VertexArray {
public:
    // Creates the VAO on the first call (the window's context must be current)
    // and deletes it at process exit, before the window goes.
    static VertexArray& instance();

    void bind();                                                  // glBindVertexArray
    void enableAttribute(GLuint index);                           // glEnableVertexAttribArray
    void disableAttribute(GLuint index);                          // glDisableVertexAttribArray
    void attributeDivisor(GLuint index, GLuint divisor);          // glVertexAttribDivisor
    void attributePointer(GLuint index, GLint size, GLenum type,  // glVertexAttribPointer
                          GLboolean normalized, GLsizei stride, GLintptr offset);

    GLuint id() const { return vao; }

    VertexArray(const VertexArray&) = delete;
    VertexArray& operator=(const VertexArray&) = delete;

private:
    VertexArray();
    ~VertexArray();
    GLuint vao = 0;
};

// ---- ScreenQuad ------------------------------------------------------------
// A post-processing pass: a program of "./data/shaders/trivial.vs" and one
// fragment file, owning two triangles that cover the whole viewport; with
// switches, one program per mode (Shader's variants), select() before draw().
class ScreenQuad : public Shader {
public:
    explicit ScreenQuad(const std::string& fragmentPath, std::vector<ShaderSwitch> modeSwitches = {});
    // use(), attribute 0 from the quad, glDrawArrays(GL_TRIANGLES, 0, 6), attribute 0 disabled.
    void draw();

private:
    BufferObject vertices;
};

// ---- Renderable ------------------------------------------------------------
class Renderable {
public:
    virtual void draw() = 0;

protected:
    Renderable() = default;
    ~Renderable() = default; // concrete renderables are owned by value
};

// ---- Scene -----------------------------------------------------------------
// What the frame loop drives: update with the seconds since the previous frame,
// then render one frame.
class Scene {
public:
    virtual void update(double dt) {}
    virtual void render() {}
    // Live authoring only (a ShaderWatch calls it before a frame): the shader
    // files saved since the last frame. The scene rebuilds the programs that
    // read them and sets samplers and constant uniforms again on those rebuilt.
    virtual void reloadShaders(const std::vector<std::string>& files) {}

    // A moment of a run from the start at a fixed step (offline rendering, a
    // jump in the live show). seedMoment puts every clock the scene sums
    // from its updates where `frame` updates by `step` leave them, and empties
    // its history (what one frame leaves the next): the next update(step) and
    // render draw frame `frame` as that run does, except for that history.
    virtual void seedMoment(int64_t frame, double step) {}
    // How many frames before `frame`, drawn from the seeded state, give the
    // history back: after them the scene draws `frame` as the run from the
    // start does. Never more than `frame`.
    virtual int64_t historyFrames(int64_t frame, double step) const { return 0; }
    // Takes back what the last render changed of the scene (its frame count,
    // the history it keeps), so that a render with no update between draws
    // that frame again, with whatever was edited since: a paused live show
    // holds its picture. Nothing before the first render.
    virtual void rewindFrame() {}

protected:
    Scene() = default;
    ~Scene() = default; // the show is owned by value
};

} // namespace Kovra
