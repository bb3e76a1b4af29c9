/*
 * Wraps OpenGL buffer names, the shared vertex array and a full-screen draw in small owning
 * classes. A ScreenQuad uploads its six corners once, when it is built; each draw then activates
 * the program, points attribute 0 at that buffer and issues the triangles. None of these steps
 * binds the vertex array, so VertexArray::bind() has to have run before the first draw.
 */
#include "engine/buffer.h"

#include <array>
#include <utility>

namespace Kovra {

// ---- BufferObject ----------------------------------------------------------

BufferObject::BufferObject(GLenum target)
{
    glGenBuffers(1, &bufferId);
    // With target 0 the name exists but nothing is bound and boundTarget stays 0, so bind() must
    // come before any upload.
    if (target != 0) {
        glBindBuffer(target, bufferId);
        boundTarget = target;
    }
}

BufferObject::~BufferObject()
{
    if (bufferId != 0)
        glDeleteBuffers(1, &bufferId);
}

// Zeroing the source's id leaves one owner for the GL name: the moved-from destructor sees 0 and
// deletes nothing.
BufferObject::BufferObject(BufferObject&& other) noexcept
    : bufferId(std::exchange(other.bufferId, 0))
    , boundTarget(std::exchange(other.boundTarget, 0))
{
}

BufferObject& BufferObject::operator=(BufferObject&& other) noexcept
{
    // Without this test a self-move would delete the very buffer it is meant to keep.
    if (this != &other) {
        if (bufferId != 0)
            glDeleteBuffers(1, &bufferId);
        bufferId = std::exchange(other.bufferId, 0);
        boundTarget = std::exchange(other.boundTarget, 0);
    }
    return *this;
}

void BufferObject::bind(GLenum target)
{
    glBindBuffer(target, bufferId);
    boundTarget = target;
}

void BufferObject::setData(GLsizeiptr size, const void* data, GLenum usage)
{
    glBufferData(boundTarget, size, data, usage);
}

void BufferObject::setSubData(GLintptr offset, GLsizeiptr size, const void* data)
{
    glBufferSubData(boundTarget, offset, size, data);
}

// ---- VertexArray -----------------------------------------------------------

VertexArray& VertexArray::instance()
{
    static VertexArray vertexArray;
    return vertexArray;
}

VertexArray::VertexArray()
{
    glGenVertexArrays(1, &vao);
}

VertexArray::~VertexArray()
{
    glDeleteVertexArrays(1, &vao);
}

void VertexArray::bind()
{
    glBindVertexArray(vao);
}

void VertexArray::enableAttribute(GLuint index)
{
    glEnableVertexAttribArray(index);
}

void VertexArray::disableAttribute(GLuint index)
{
    glDisableVertexAttribArray(index);
}

void VertexArray::attributeDivisor(GLuint index, GLuint divisor)
{
    glVertexAttribDivisor(index, divisor);
}

void VertexArray::attributePointer(GLuint index, GLint size, GLenum type, GLboolean normalized,
                                   GLsizei stride, GLintptr offset)
{
    // GL takes the byte offset in a pointer parameter; it counts from the start of the buffer
    // bound to GL_ARRAY_BUFFER at this call.
    glVertexAttribPointer(index, size, type, normalized, stride, reinterpret_cast<const void*>(offset));
}

// ---- ScreenQuad ------------------------------------------------------------

namespace {

// Two counter-clockwise triangles over the whole of normalised device space.
constexpr std::array<GLfloat, 18> quadVertices = {
    -1.0f, -1.0f, 0.0f,
     1.0f, -1.0f, 0.0f,
    -1.0f,  1.0f, 0.0f,
    -1.0f,  1.0f, 0.0f,
     1.0f, -1.0f, 0.0f,
     1.0f,  1.0f, 0.0f,
};
// 6 vertices x 3 floats x 4 bytes = 72, tightly packed, as the stride of 0 in draw() expects.
static_assert(sizeof(quadVertices) == 72);

} // namespace

ScreenQuad::ScreenQuad(const std::string& fragmentPath, std::vector<ShaderSwitch> modeSwitches)
    : Shader(fragmentPath, "./data/shaders/trivial.vs", ShaderSource::FromFile, std::move(modeSwitches))
    , vertices(GL_ARRAY_BUFFER)
{
    vertices.bind(GL_ARRAY_BUFFER);
    vertices.setData(sizeof(quadVertices), quadVertices.data(), GL_STATIC_DRAW);
}

void ScreenQuad::draw()
{
    use();
    VertexArray& vertexArray = VertexArray::instance();
    vertexArray.enableAttribute(0);
    // Must precede attributePointer, which records the currently bound array buffer as the source
    // of attribute 0.
    vertices.bind(GL_ARRAY_BUFFER);
    vertexArray.attributePointer(0, 3, GL_FLOAT, GL_FALSE, 0, 0);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    // Attribute state lives in the one vertex array: leave 0 off for the next draw.
    vertexArray.disableAttribute(0);
}

} // namespace Kovra
