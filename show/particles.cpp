/*
 * Draws a cloud of particles as instanced quads: one static set of four corners is shared, and a
 * second buffer holds one record per particle. Records gather on the CPU through addParticle and
 * reach the GPU only through upload, which must run after the last addition and before draw. The
 * matrix setters just store their values; update sends the clock and view, and draw sends all
 * three matrices.
 */
#include "show/particles.h"

#include "engine/core/log.h"

#include <glm/gtc/type_ptr.hpp>

namespace Drovik {

namespace {

// Four corners of a unit quad around the particle, in triangle-strip order.
constexpr float kQuadCorners[12] = {
    -0.5f, -0.5f, 0.0f,
    0.5f, -0.5f, 0.0f,
    -0.5f, 0.5f, 0.0f,
    0.5f, 0.5f, 0.0f,
};

constexpr GLuint kCornerAttribute = 0;
constexpr GLuint kRecordAttribute = 1;
constexpr GLuint kSpriteUnit = 19;

} // namespace

ParticleContainer::ParticleContainer(Kovra::Texture* sprite)
    : spriteTexture(sprite)
    , quadBuffer(GL_ARRAY_BUFFER)
    , instanceBuffer(GL_ARRAY_BUFFER)
    , particleShader("./data/shaders/particle.fs", "./data/shaders/particle.vs", Kovra::ShaderSource::FromFile)
{
    // The sprite is parked on its own unit once; the draw samples the show's
    // copy on unit 20 instead.
    spriteTexture->setUnit(kSpriteUnit);
    // The unit is selected first because a GL bind acts on the active unit, which stays selected
    // after this constructor.
    spriteTexture->bind();

    quadBuffer.bind(GL_ARRAY_BUFFER);
    quadBuffer.setData(sizeof kQuadCorners, kQuadCorners, GL_STATIC_DRAW);
}

void ParticleContainer::addParticle(float x, float y, float z)
{
    // The index is the count before the push, so the first particle gets 0 and the third gets 2.
    const float index = static_cast<float>(records.size());
    records.push_back(ParticleRecord{x, y, z, index});
}

void ParticleContainer::setModelMatrix(glm::mat4 matrix)
{
    modelMatrix = matrix;
}

void ParticleContainer::setViewMatrix(glm::mat4 matrix)
{
    viewMatrix = matrix;
}

void ParticleContainer::setProjectionMatrix(glm::mat4 matrix)
{
    projectionMatrix = matrix;
}

// Sends the whole record list again on each call, not just the additions.
void ParticleContainer::upload()
{
    Kovra::Log::instance().debug("Streaming..");
    instanceBuffer.bind(GL_ARRAY_BUFFER);
    instanceBuffer.setData(static_cast<GLsizeiptr>(records.size() * sizeof(ParticleRecord)), records.data(),
                           GL_STREAM_DRAW);
}

void ParticleContainer::update(double dt)
{
    // The running time is narrowed to float only for the uniform.
    clockSeconds += dt;
    particleShader.use();
    particleShader.setFloat("iGlobalTime", static_cast<float>(clockSeconds));
    particleShader.setMat4("V", 1, GL_FALSE, glm::value_ptr(viewMatrix));
}

void ParticleContainer::draw()
{
    // The program's one vertex array is bound for the whole run; attribute
    // state set here lives in it, so everything set is reset below.
    Kovra::VertexArray& vertexArray = Kovra::VertexArray::instance();
    particleShader.use();

    vertexArray.enableAttribute(kCornerAttribute);
    quadBuffer.bind(GL_ARRAY_BUFFER);
    vertexArray.attributePointer(kCornerAttribute, 3, GL_FLOAT, GL_FALSE, 0, 0);

    vertexArray.enableAttribute(kRecordAttribute);
    instanceBuffer.bind(GL_ARRAY_BUFFER);
    // An attribute pointer captures the buffer bound at that moment, hence the bind just before
    // it. Stride 0 means tightly packed, so ParticleRecord must stay four floats: record 2 starts
    // at byte 32.
    vertexArray.attributePointer(kRecordAttribute, 4, GL_FLOAT, GL_FALSE, 0, 0);

    vertexArray.attributeDivisor(kCornerAttribute, 0);
    // Divisor 1 advances the record once per instance, while the corners advance per vertex: 3
    // particles give 3 strips of 4 vertices.
    vertexArray.attributeDivisor(kRecordAttribute, 1);

    particleShader.setMat4("M", 1, GL_FALSE, glm::value_ptr(modelMatrix));
    particleShader.setMat4("V", 1, GL_FALSE, glm::value_ptr(viewMatrix));
    particleShader.setMat4("P", 1, GL_FALSE, glm::value_ptr(projectionMatrix));

    // The instance count comes from the CPU list, so it must match what upload last sent.
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(records.size()));

    vertexArray.attributeDivisor(kCornerAttribute, 0);
    vertexArray.attributeDivisor(kRecordAttribute, 0);
    vertexArray.disableAttribute(kCornerAttribute);
    vertexArray.disableAttribute(kRecordAttribute);
}

} // namespace Drovik
