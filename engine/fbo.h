// Off-screen render targets and the process-wide stack that chains them:
// bind pushes and makes a target current with its viewport, unbind pops and
// makes the one below current again (or the default framebuffer, the
// window's, at the size the window recorded).
#pragma once

#include "engine/texture.h"

#include <GL/glew.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Kovra {

class Fbo;

// The default framebuffer's size: what an empty stack makes current, and what
// the engine takes as the size of the screen. Whoever makes the window records
// it when the window opens and when it is resized; 0 x 0 until then. Exists
// from program start.
class DefaultFramebuffer {
public:
    static DefaultFramebuffer& instance();
    void setSize(int32_t width, int32_t height)
    {
        w = width;
        h = height;
    }
    int32_t width() const { return w; }
    int32_t height() const { return h; }

private:
    int32_t w = 0;
    int32_t h = 0;
};

// Bound framebuffers, top = current in GL. Exists from program start.
class FboStack {
public:
    static FboStack& instance();
    void push(Fbo* fbo);
    void pop();
    void remove(Fbo* fbo); // every entry of fbo, wherever it stands
    Fbo* top() const; // null when empty
    bool empty() const { return stack.empty(); }
    std::size_t size() const { return stack.size(); }
    // After a frame that threw halfway: unbinds every target still on the stack,
    // so the default framebuffer is current with its viewport, as a finished
    // frame leaves it.
    void unwind();

private:
    std::vector<Fbo*> stack;
};

class Fbo {
public:
    // A complete framebuffer: colourCount GL_RGBA16F textures and optionally a
    // 24-bit depth texture, all width x height. Leaves the stack as it found it.
    // Throws Kexception "Not Framebuffer complete." (nothing half-built is left behind).
    static std::unique_ptr<Fbo> create(unsigned colourCount, int32_t width, int32_t height, bool depth,
                                       bool nearest);
    // As above, with a colour texture of each float format in formats, in
    // that order (GL_RGBA16F, GL_RGBA32F, GL_R32F, ...).
    static std::unique_ptr<Fbo> create(const std::vector<GLenum>& formats, int32_t width, int32_t height,
                                       bool depth, bool nearest);
    // A complete framebuffer over textures other targets own, so that two
    // targets draw into the same images (a pass writes one image of a set
    // while it reads the others): colours[i] at colour slot i, depth (unless
    // null) as its depth, all width x height. The textures stay their owners',
    // which must outlive this target. Leaves the stack as it found it. Throws
    // Kexception "Not Framebuffer complete." (nothing half-built is left behind).
    static std::unique_ptr<Fbo> createOver(int32_t width, int32_t height, const std::vector<Texture*>& colours,
                                           Texture* depth);

    Fbo(int32_t width, int32_t height); // glGenFramebuffers; binds nothing
    // glDeleteFramebuffers and every texture it owns. Still on the stack (a frame
    // threw between bind and unbind), it leaves the stack first, and what is
    // then on top (or the window) becomes current.
    ~Fbo();

    Fbo(const Fbo&) = delete;
    Fbo& operator=(const Fbo&) = delete;

    void bind();   // make current, set the viewport, push
    void unbind(); // pop (must be the top), then the new top or the window becomes current
    void rebind(); // make current and set the viewport, stack untouched
    void checkBound() const; // throws unless this is the top of the stack

    void addColourTexture(std::unique_ptr<Texture> texture); // glFramebufferTexture2D at the next colour slot
    void setDepthTexture(std::unique_ptr<Texture> texture);  // records it (a second one warns and replaces)
    void attachColourTexture(Texture& texture); // another's, at the next colour slot; not owned
    void attachDepthTexture(Texture& texture);  // another's, as the depth (glFramebufferTexture2D); not owned
    Texture* colourTexture(unsigned index) const;
    unsigned colourCount() const { return static_cast<unsigned>(colours.size()); }
    Texture* depthTexture() const;
    void setupDrawBuffers(); // attach every colour texture and enable them all as draw buffers

    int32_t width() const { return w; }
    int32_t height() const { return h; }
    GLuint id() const { return framebuffer; }

private:
    // Makes the stack's top current with its viewport, or the default
    // framebuffer when it is empty.
    static void makeTopCurrent();

    int32_t w;
    int32_t h;
    std::vector<Texture*> colours; // by slot, owned or not
    std::vector<std::unique_ptr<Texture>> ownedColours;
    GLuint framebuffer = 0;
    Texture* depth = nullptr;
    std::unique_ptr<Texture> ownedDepth;
};

} // namespace Kovra
