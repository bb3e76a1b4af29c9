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
#include "show/particles.h"
#include "show/tracks.h"
#include "timeline/sync.h"

#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Drovik {

// ---- frame probe -------------------------------------------------------------
// The steps of a frame, in drawing order; the model pass is four of them: the
// abstract model's geometry, the background's behind it (what each pixel
// shows, nothing lit), the material of both once per pixel, the particles. A
// probe (a profiler, a debugging view) hears each step begin and the frame
// end; the show renders the same with or without one.
enum class FrameStep {
    Spectrum,
    Model,
    Background,
    Material,
    Particles,
    Ssao,
    Blur,
    Shading,
    Feedback,
    Overlay,
    Final,
    Count
};

class FrameProbe {
public:
    virtual void stepBegins(FrameStep step) = 0;
    virtual void frameEnds() = 0;

protected:
    FrameProbe() = default;
    ~FrameProbe() = default;
};

// ---- Tumblecrew ----------------------------------------------------------------
class Tumblecrew : public Kovra::Scene {
public:
    // Needs the window (its size), the sync device and the music. Loads every
    // file and creates every GL object now; nothing is loaded later. Throws what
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

    void setFrameProbe(FrameProbe* probe) { frameProbe = probe; }

    // Read access for tests and tools.
    const Kovra::Shader& modelProgram() const { return modelShader; }
    const Kovra::Shader& backdropProgram() const { return backdropShader; }
    const Kovra::Shader& materialProgram() const { return materialPass; }
    const Kovra::Fbo& geometryBuffer() const { return *gBuffer; }
    const Kovra::Fbo& ssaoTarget() const { return *ssaoFbo; }
    const Kovra::Fbo& blurTarget() const { return *blurFbo; }
    const Kovra::Fbo& sceneTarget() const { return *sceneFbo; }
    const Kovra::Fbo& overlayTarget() const { return *overlayFbo; }
    const Kovra::Fbo& feedbackTarget(unsigned index) const { return *feedbackFbo[index]; }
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
    Tumblecrew(int32_t width, int32_t height);

    void setModelImages();
    // Every program of the show, the particles' included.
    std::array<Kovra::Shader*, 10> programs();
    void renderModel();
    void renderMaterial(const glm::mat4& modelView, int modelType, float fftAmplitude);
    void renderSsao();
    void updateSpectrum();
    void uploadSpectrumLevel(GLint index, const float* values, std::size_t size);
    void uploadSpectrumMipmaps();

    // A track's value at this moment, read as its row in the track table says.
    float value(TrackRead<Reading::Float> read) const;
    int truncated(TrackRead<Reading::Truncated> read) const;
    int rounded(TrackRead<Reading::Rounded> read) const;
    void probe(FrameStep step) const;

    static constexpr std::size_t kSpectrumSize = 1024;

    double elapsedTime = 0.0;
    std::unique_ptr<float[]> spectrum;
    std::unique_ptr<float[]> previousSpectrum;
    Kovra::Shader modelShader;
    Kovra::Shader backdropShader; // the background sphere
    Kovra::AssModel abstractModel;
    Kovra::AssModel sphereModel;
    Kovra::Texture envTexture;
    Kovra::Texture dispTexture;
    Kovra::Texture spectrumTexture;
    Kovra::Texture overlayTexture;
    std::unique_ptr<Kovra::Fbo> gBuffer;
    // What the geometry programs leave the material pass: three
    // full-precision textures (model.fs says what each holds).
    std::unique_ptr<Kovra::Fbo> materialInputsFbo;
    // Over those textures: the model draws the material inputs against
    // gBuffer's depth, the background only its direction; the material pass
    // writes gBuffer's colours and normals while it reads the rest. They go
    // before the two they draw into.
    std::unique_ptr<Kovra::Fbo> surfaceFbo;
    std::unique_ptr<Kovra::Fbo> backgroundFbo;
    std::unique_ptr<Kovra::Fbo> materialFbo;
    std::unique_ptr<Kovra::Fbo> ssaoFbo;
    std::unique_ptr<Kovra::Fbo> blurFbo;
    std::unique_ptr<Kovra::Fbo> sceneFbo;
    std::unique_ptr<Kovra::Fbo> overlayFbo;
    std::array<std::unique_ptr<Kovra::Fbo>, 2> feedbackFbo;
    Kovra::ScreenQuad materialPass;
    Kovra::ScreenQuad overlayPass;
    Kovra::ScreenQuad shadingPass;
    Kovra::ScreenQuad ssaoPass;
    Kovra::ScreenQuad blurPass;
    Kovra::ScreenQuad fxaaPass;
    Kovra::ScreenQuad feedbackPass;
    std::array<Kovra::SyncTrack, kTrackCount> tracks;
    std::unique_ptr<Kovra::Texture> containerTexture;
    ParticleContainer particles;
    Kovra::Texture particleTexture;
    int32_t frameCounter = 0;
    double tickAccumulator = 0.0;
    // The single-precision 0.0166 widened, as the feedback shaders were tuned with.
    double tickPeriod = static_cast<double>(0.0166f);

    FrameProbe* frameProbe = nullptr; // not owned; null when nobody listens
};

} // namespace Drovik
