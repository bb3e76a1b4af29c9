// Drovik::Tumblecrew: the production. It owns every asset, framebuffer, pass
// and sync track the pictures use, loads them all at construction, and draws
// one frame per render: the model pass into a geometry buffer (the surfaces
// first, then their material once per pixel), ambient
// occlusion and its blur at quarter size, deferred shading, feedback through a
// ping-pong pair, overlay and grade, and the final anti-aliasing pass into the
// window. Every animated value is read from its track at the moment of use.
//
// Sections: tracks · frame probe · Tumblecrew
#pragma once

#include "engine/buffer.h"
#include "engine/fbo.h"
#include "engine/mesh.h"
#include "engine/shader.h"
#include "engine/texture.h"
#include "show/chain.h"
#include "show/particles.h"
#include "show/tracks.h"
#include "timeline/sync.h"

#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Drovik {

// ---- frame probe -------------------------------------------------------------
// Hears each step of a frame begin (FrameStep, show/chain.h) and the frame end.
class FrameProbe {
public:
    virtual void stepBegins(FrameStep step) = 0;
    virtual void frameEnds() = 0;

protected:
    FrameProbe() = default;
    ~FrameProbe() = default;
};

// ---- Tumblecrew ----------------------------------------------------------------
class Tumblecrew final : public Kovra::Scene {
public:
    // Needs the window open (the size it recorded of the default framebuffer),
    // the sync device and the music. Loads every file and creates every GL
    // object now; nothing is loaded later. Throws what
    // the loaders throw: KFileException for an image, the integer 12 or
    // Kexception "Failed to read/parse mesh." for a model, Kexception
    // "Not Framebuffer complete." for a framebuffer. A shader program that
    // does not build (a missing or broken file) is logged with its compile
    // log and then stops the start-up with a Kexception naming its files.
    Tumblecrew();
    ~Tumblecrew();

    // Begins reading the models and images the constructor will load, on the
    // prefetch threads (Kovra::Prefetch): call it before the engine starts
    // and the construction finds them done. Changes nothing else.
    static void prefetch();

    Tumblecrew(const Tumblecrew&) = delete;
    Tumblecrew& operator=(const Tumblecrew&) = delete;

    // Advances the camera, the show's clock, the particles' clock and the
    // feedback tick by dt seconds of wall-clock time.
    void update(double dt) override;
    // Draws one frame into the window. Expects no framebuffer on the FBO stack;
    // leaves it empty, the window bound, depth test and blending off.
    void render() override;
    // Live authoring: rebuilds the programs that read the saved files; the
    // model and background programs, when rebuilt, get their image samplers
    // again (every other uniform is set each frame).
    void reloadShaders(const std::vector<std::string>& files) override;
    // The show's time, the particles' clock, the feedback tick and the frame
    // count as `frame` updates by step leave them; the feedback and the
    // spectrum's smoothing start empty, as at construction.
    void seedMoment(int64_t frame, double step) override;
    // Enough frames for the feedback to forget where it started (the
    // spectrum's smoothing forgets sooner): kHistoryTicks feedback ticks of
    // frames, and the whole of any smudged stretch in them with as many
    // before it.
    int64_t historyFrames(int64_t frame, double step) const override;
    // What the feedback needs outside a smudge: measured, every section's
    // frames match a run from the start bit for bit after 90.
    static constexpr int64_t kHistoryTicks = 120;
    // The frame count and the spectrum's smoothing as the last render found
    // them; the feedback it read is still there (it drew into the other one).
    void rewindFrame() override;

    void setFrameProbe(FrameProbe* probe) { frameProbe = probe; }

    // Read access for tests and tools.
    const Kovra::Shader& modelProgram() const { return modelShader; }
    const Kovra::Shader& backdropProgram() const { return backdropShader; }
    const Kovra::Shader& materialProgram() const { return pass(FrameStep::Material); }
    // The full-screen program of a step (one with a fragment file).
    const Kovra::Shader& passProgram(FrameStep step) const { return pass(step); }
    const Kovra::Fbo& target(Target which) const { return *targets[static_cast<std::size_t>(which)]; }
    const Kovra::Fbo& geometryBuffer() const { return target(Target::GBuffer); }
    const Kovra::Fbo& ssaoTarget() const { return target(Target::Ssao); }
    const Kovra::Fbo& blurTarget() const { return target(Target::Blur); }
    const Kovra::Fbo& sceneTarget() const { return target(Target::Scene); }
    const Kovra::Fbo& overlayTarget() const { return target(Target::Overlay); }
    const Kovra::Fbo& feedbackTarget(unsigned index) const
    {
        return target(index == 0 ? Target::FeedbackEven : Target::FeedbackOdd);
    }
    const Kovra::Texture& spectrumImage() const { return spectrumTexture; }
    const float* smoothedSpectrum() const { return spectrum.get(); }
    const ParticleContainer& particleCloud() const { return particles; }
    int32_t framesRendered() const { return frameCounter; }
    double feedbackTickPeriod() const { return tickPeriod; }
    // What the next render passes as "renderTime": 1 on tick frames.
    int32_t feedbackTicks() const { return tickAccumulator == 0.0 ? 1 : 0; }
    // Sets the frame count, so a test can reach the far end of its range.
    void setFramesRendered(int32_t frames) { frameCounter = frames; }

private:
    // What a step works out once a frame for the steps after it.
    struct FrameState {
        float width = 0.0f; // the window's size
        float height = 0.0f;
        glm::mat4 projection{1.0f};
        glm::vec3 eye{0.0f};
        bool odd = false; // the frame draws into the second of each ping-pong pair
        // Of the model pass, for the steps nested in it.
        glm::mat4 modelProjection{1.0f};
        glm::mat4 modelView{1.0f};
        glm::mat4 noiseRotation{1.0f};
        int cameraMode = 0;
        int modelType = 0;
        float fftAmplitude = 0.0f;
        GLenum backgroundPrimitive = GL_TRIANGLES;
    };

    // The full-screen programs, one for each step that names a fragment
    // file, built in the order of the steps.
    class Passes {
    public:
        Passes();
        Kovra::ScreenQuad& operator[](FrameStep step) { return *quads[static_cast<std::size_t>(step)]; }
        const Kovra::ScreenQuad& operator[](FrameStep step) const { return *quads[static_cast<std::size_t>(step)]; }
        bool has(FrameStep step) const { return quads[static_cast<std::size_t>(step)].has_value(); }

    private:
        std::array<std::optional<Kovra::ScreenQuad>, kStepCount> quads;
    };

    Tumblecrew(int32_t width, int32_t height);

    void setModelImages();
    // Every program of the show, the particles' included.
    std::vector<Kovra::Shader*> programs();
    Kovra::ScreenQuad& pass(FrameStep step) { return passes[step]; }
    const Kovra::ScreenQuad& pass(FrameStep step) const { return passes[step]; }
    Kovra::Fbo& fbo(Target which) { return *targets[static_cast<std::size_t>(which)]; }
    // The target a step draws into this frame (of a ping-pong pair, this
    // frame's half), and the other half of its pair.
    Kovra::Fbo& drawnInto(Target which);
    Kovra::Fbo& previousOf(Target which);
    // What the step before this one in the chain drew.
    Kovra::Fbo& input(FrameStep step);
    void bindChain();
    void runStep(FrameStep step);

    // The steps, in drawing order (show/chain.h).
    void updateSpectrum();
    void renderModel();
    void renderBackground();
    void renderMaterial();
    void renderParticles();
    void renderSsao();
    void renderBlur();
    void renderShading();
    void renderFeedback();
    void renderOverlay();
    void renderFinal();
    void uploadSpectrumLevel(GLint index, const float* values, std::size_t size);
    void uploadSpectrumMipmaps();

    using StepMethod = void (Tumblecrew::*)();
    static const std::array<StepMethod, kStepCount> stepMethods;

    // A track's value at this moment, read as its row in the track table says.
    float value(TrackRead<Reading::Float> read) const;
    int truncated(TrackRead<Reading::Truncated> read) const;
    int rounded(TrackRead<Reading::Rounded> read) const;
    void probe(FrameStep step) const;

    static constexpr std::size_t kSpectrumSize = 1024;

    double elapsedTime = 0.0;
    std::unique_ptr<float[]> spectrum;
    std::unique_ptr<float[]> previousSpectrum;
    // What the last render started from, for rewindFrame.
    std::array<float, kSpectrumSize> spectrumBeforeFrame{};
    int32_t framesBeforeFrame = -1; // none yet
    Kovra::Shader modelShader;
    Kovra::Shader backdropShader; // the background sphere
    Kovra::AssModel abstractModel;
    Kovra::AssModel sphereModel;
    Kovra::Texture envTexture;
    Kovra::Texture dispTexture;
    Kovra::Texture spectrumTexture;
    Kovra::Texture overlayTexture;
    // Every target of the frame, in the order of Target (show/chain.h).
    std::array<std::unique_ptr<Kovra::Fbo>, kTargetCount> targets;
    Passes passes;
    std::array<Kovra::SyncTrack, kTrackCount> tracks;
    std::unique_ptr<Kovra::Texture> containerTexture;
    ParticleContainer particles;
    Kovra::Texture particleTexture;
    int32_t frameCounter = 0;
    double tickAccumulator = 0.0;
    // The single-precision 0.0166 widened, as the feedback shaders were tuned with.
    double tickPeriod = static_cast<double>(0.0166f);

    FrameState now;

    FrameProbe* frameProbe = nullptr; // not owned; null when nobody listens
};

} // namespace Drovik
