#include "engine/buffer.h"

#include <utility>

namespace Kovra {

// ---- BufferObject ----------------------------------------------------------

BufferObject::BufferObject(GLenum target)
{
    glGenBuffers(1, &bufferId);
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

BufferObject::BufferObject(BufferObject&& other) noexcept
    : bufferId(std::exchange(other.bufferId, 0))
    , boundTarget(std::exchange(other.boundTarget, 0))
{
}

BufferObject& BufferObject::operator=(BufferObject&& other) noexcept
{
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
    glVertexAttribPointer(index, size, type, normalized, stride, reinterpret_cast<const void*>(offset));
}

} // namespace Kovra
