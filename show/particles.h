// Drovik::ParticleContainer: the show's particle cloud. Particles never move on
// the CPU: the list is uploaded once and every particle is one instance of a
// small quad, drawn with a single instanced call; the particle shader animates
// them from "iGlobalTime" and each particle's index.
#pragma once

#include "engine/buffer.h"
#include "engine/shader.h"
#include "engine/texture.h"

#include <glm/glm.hpp>

#include <vector>

namespace Drovik {

// One particle as the instance buffer holds it: 16 bytes, attribute 1.
struct ParticleRecord {
    float x;
    float y;
    float z;
    float index; // position in the list when added
};
static_assert(sizeof(ParticleRecord) == 16);

class ParticleContainer final : public Kovra::Renderable {
public:
    // Builds the program and the corner buffer and puts the sprite on unit 19
    // once; the container never deletes the sprite.
    explicit ParticleContainer(Kovra::Texture* sprite);
    ~ParticleContainer() = default; // shader, instance buffer, corner buffer, records

    ParticleContainer(const ParticleContainer&) = delete;
    ParticleContainer& operator=(const ParticleContainer&) = delete;

    // One instanced triangle strip for the whole list. Sets no blending, depth,
    // framebuffer or texture state; leaves attributes 0 and 1 disabled, divisors 0.
    void draw() override;
    // Appends (x, y, z, n) with n the count before the call; nothing reaches the GPU.
    virtual void addParticle(float x, float y, float z);
    // Stored only; sent at the next update (V) or draw (M, V, P).
    virtual void setModelMatrix(glm::mat4 matrix);
    virtual void setViewMatrix(glm::mat4 matrix);
    virtual void setProjectionMatrix(glm::mat4 matrix);
    // Replaces the instance buffer's content with the whole list (GL_STREAM_DRAW).
    virtual void upload();
    // Advances the clock by dt and refreshes "iGlobalTime" and "V" on the program.
    virtual void update(double dt);
    // Puts the clock at seconds (a moment of the show); the program hears it at the next update.
    void setClock(double seconds) { clockSeconds = seconds; }

    Kovra::Shader& getShader() { return particleShader; }

    const std::vector<ParticleRecord>& particles() const { return records; }
    double clock() const { return clockSeconds; }

private:
    std::vector<ParticleRecord> records;
    Kovra::Texture* spriteTexture;
    glm::mat4 modelMatrix{1.0f};
    glm::mat4 viewMatrix{1.0f};
    glm::mat4 projectionMatrix{1.0f};
    double clockSeconds = 0.0;
    Kovra::BufferObject quadBuffer;
    Kovra::BufferObject instanceBuffer;
    Kovra::Shader particleShader;
};

} // namespace Drovik
