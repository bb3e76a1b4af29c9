#include "engine/fbo.h"

#include "engine/core/exceptions.h"
#include "engine/core/log.h"

#include <utility>
#include <vector>

namespace Kovra {

// ---- FboStack --------------------------------------------------------------

namespace {

// Exists before main runs and goes after it returns. Where the library's vector
// can be built at compile time (not a browser's older one), it is constant-
// initialised, so it exists even before any other static is built.
FboStack fboStack;
constinit DefaultFramebuffer defaultFramebuffer;

// The channels of a float colour format, as glTexImage2D is told them: OpenGL
// ES takes only the base format that matches the sized one.
GLenum channelsOf(GLenum format)
{
    switch (format) {
    case GL_R16F:
    case GL_R32F:
        return GL_RED;
    case GL_RG16F:
    case GL_RG32F:
        return GL_RG;
    default:
        return GL_RGBA;
    }
}

} // namespace

FboStack& FboStack::instance()
{
    return fboStack;
}

DefaultFramebuffer& DefaultFramebuffer::instance()
{
    return defaultFramebuffer;
}

void FboStack::push(Fbo* fbo)
{
    stack.push_back(fbo);
}

void FboStack::pop()
{
    if (!stack.empty())
        stack.pop_back();
}

void FboStack::remove(Fbo* fbo)
{
    std::erase(stack, fbo);
}

Fbo* FboStack::top() const
{
    return stack.empty() ? nullptr : stack.back();
}

void FboStack::unwind()
{
    // Each unbind makes the target below current, the last one the window.
    while (Fbo* fbo = top())
        fbo->unbind();
}

// ---- Fbo -------------------------------------------------------------------

Fbo::Fbo(int32_t width, int32_t height)
    : w(width)
    , h(height)
{
    glGenFramebuffers(1, &framebuffer);
}

Fbo::~Fbo()
{
    // No pointer to this may outlive it on the process-wide stack: a later
    // unbind would rebind freed memory.
    FboStack& stack = FboStack::instance();
    const bool wasCurrent = stack.top() == this;
    stack.remove(this);
    glDeleteFramebuffers(1, &framebuffer);
    if (wasCurrent)
        makeTopCurrent();
    framebuffer = 0;
    colours.clear();
    ownedColours.clear(); // in order, each logs "~Texture()"
    depth = nullptr;
    ownedDepth.reset();
}

std::unique_ptr<Fbo> Fbo::create(unsigned colourCount, int32_t width, int32_t height, bool withDepth,
                                 bool nearest)
{
    return create(std::vector<GLenum>(colourCount, GL_RGBA16F), width, height, withDepth, nearest);
}

std::unique_ptr<Fbo> Fbo::create(const std::vector<GLenum>& formats, int32_t width, int32_t height, bool withDepth,
                                 bool nearest)
{
    auto fbo = std::make_unique<Fbo>(width, height);
    fbo->bind();
    try {
        const GLint filter = nearest ? GL_NEAREST : GL_LINEAR;
        for (const GLenum format : formats) {
            auto colour = std::make_unique<Texture>(GL_TEXTURE_2D);
            colour->image2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, channelsOf(format),
                            GL_FLOAT, nullptr);
            colour->setParameter(GL_TEXTURE_MAG_FILTER, filter);
            colour->setParameter(GL_TEXTURE_MIN_FILTER, filter);
            fbo->addColourTexture(std::move(colour));
        }
        if (withDepth) {
            auto depthTexture = std::make_unique<Texture>(GL_TEXTURE_2D);
            // No pixels are given, so the type only has to suit the format; OpenGL ES
            // takes no other for a 24-bit depth texture.
            depthTexture->image2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, width, height, 0, GL_DEPTH_COMPONENT,
                                  GL_UNSIGNED_INT, nullptr);
            depthTexture->setParameter(GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            depthTexture->setParameter(GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            depthTexture->setParameter(GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            depthTexture->setParameter(GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTexture->id(), 0);
            fbo->setDepthTexture(std::move(depthTexture));
            fbo->depthTexture()->unbind();
        }
        fbo->setupDrawBuffers();
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            throw Kexception("Not Framebuffer complete.");
    } catch (...) {
        // Pop the half-built target (restoring what was current) before it is deleted.
        fbo->unbind();
        throw;
    }
    fbo->unbind();
    return fbo;
}

std::unique_ptr<Fbo> Fbo::createOver(int32_t width, int32_t height, const std::vector<Texture*>& colourTextures,
                                     Texture* depthTexture)
{
    auto fbo = std::make_unique<Fbo>(width, height);
    fbo->bind();
    try {
        for (Texture* colour : colourTextures)
            fbo->attachColourTexture(*colour);
        if (depthTexture != nullptr)
            fbo->attachDepthTexture(*depthTexture);
        fbo->setupDrawBuffers();
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            throw Kexception("Not Framebuffer complete.");
    } catch (...) {
        fbo->unbind(); // the textures are not ours: nothing else to undo
        throw;
    }
    fbo->unbind();
    return fbo;
}

void Fbo::bind()
{
    rebind();
    FboStack::instance().push(this);
}

void Fbo::rebind()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, w, h);
}

void Fbo::unbind()
{
    FboStack& stack = FboStack::instance();
    if (stack.empty())
        throw Kexception("FBO stack is already empty!");
    if (stack.top() != this)
        throw Kexception("Failed to unbind an FBO.");
    stack.pop();
    makeTopCurrent();
}

void Fbo::makeTopCurrent()
{
    if (Fbo* top = FboStack::instance().top()) {
        top->rebind();
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        const DefaultFramebuffer& screen = DefaultFramebuffer::instance();
        glViewport(0, 0, screen.width(), screen.height());
    }
}

void Fbo::checkBound() const
{
    if (FboStack::instance().top() != this)
        throw Kexception("Fbo not bounded. Something HAS went wrong.");
}

void Fbo::addColourTexture(std::unique_ptr<Texture> texture)
{
    attachColourTexture(*texture);
    ownedColours.push_back(std::move(texture));
}

void Fbo::attachColourTexture(Texture& texture)
{
    checkBound();
    // The 2D form: OpenGL ES has no other.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(colours.size()),
                           GL_TEXTURE_2D, texture.id(), 0);
    colours.push_back(&texture);
}

void Fbo::setDepthTexture(std::unique_ptr<Texture> texture)
{
    if (depth != nullptr)
        Log::instance().warning("Depth texture already initialized!");
    depth = texture.get();
    ownedDepth = std::move(texture); // the one replaced, if ours, is deleted here
}

void Fbo::attachDepthTexture(Texture& texture)
{
    checkBound();
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture.id(), 0);
    depth = &texture;
}

Texture* Fbo::colourTexture(unsigned index) const
{
    return colours[index];
}

Texture* Fbo::depthTexture() const
{
    return depth;
}

void Fbo::setupDrawBuffers()
{
    std::vector<GLenum> drawBuffers;
    drawBuffers.reserve(colours.size());
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const GLenum attachment = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
        glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, colours[i]->id(), 0);
        drawBuffers.push_back(attachment);
    }
    glDrawBuffers(static_cast<GLsizei>(drawBuffers.size()), drawBuffers.data());
}

} // namespace Kovra
