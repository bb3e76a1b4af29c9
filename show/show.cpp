#include "show/show.h"

#include "engine/camera.h"
#include "engine/core/exceptions.h"
#include "engine/shader_watch.h"
#include "show/far_side.h"
#include "timeline/music.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/noise.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace Drovik {

namespace {

// Texture units of the frame. 1 and 2 are set once at construction and hold
// the model's displacement and environment images for the whole show; 19 is
// the particle container's own.
enum Unit : GLuint {
    kDispUnit = 1,
    kEnvUnit = 2,
    kSsaoColorsUnit = 4,
    kSsaoNormalsUnit = 5,
    kSsaoDepthUnit = 6,
    kBlurInputUnit = 7,
    kShadingColorsUnit = 8,
    kShadingNormalsUnit = 9,
    kShadingSsaoUnit = 10,
    kShadingDepthUnit = 11,
    kSpectrumUnit = 12,
    kOverlayInputUnit = 13,
    kOverlayImageUnit = 14,
    kFinalInputUnit = 15,
    kMaterialSurfaceUnit = 16,
    kMaterialViewUnit = 17,
    kMaterialEdgeUnit = 18,
    kParticleUnit = 20,
    kCurrentSceneUnit = 26,
    kPreviousFrameUnit = 27,
};

// The geometry buffer's colour textures: the lit surface ("colors") and the
// view normal with gloss ("normals").
constexpr unsigned kColours = 0;
constexpr unsigned kNormals = 1;
constexpr unsigned kOnly = 0; // the colour of a target with one

// The draw buffer of the surfaces' target (model.fs) whose alpha tells the
// model, the background and nothing apart; cleared to nothing.
constexpr GLint kSurfaceTarget = 0;
constexpr std::array<GLfloat, 4> kNothing = {0.0f, 0.0f, 0.0f, -1e20f};

// 3.1414 / 180 in single precision: the camera noise was tuned with it.
constexpr float kNoiseDegreesToRadians = 0.017452221f;

constexpr int kParticleCount = 256;

constexpr const char* kAbstractModel = "./data/models/abstract.obj";
constexpr const char* kSphereModel = "./data/models/sphere.obj";
constexpr const char* kEnvImage = "./data/img/env.png";
constexpr const char* kDispImage = "./data/img/disp.png";
constexpr const char* kOverlayImage = "./data/img/overlay-mockup.png";
constexpr const char* kParticleImage = "./data/img/foo.png";

// Builds the table of handles in enum order: each name's file is loaded on
// its first request, so the order of the initialisers is the order of opening.
template <std::size_t... I>
std::array<Kovra::SyncTrack, kTrackCount> openTracks(std::index_sequence<I...>)
{
    return {Kovra::SyncTrack(kTracks[I].name)...};
}

void putOnUnit(Kovra::Texture& texture, GLuint unit)
{
    texture.setUnit(unit);
    texture.bind();
}

// The uniforms that select code are built into the programs instead, one
// program per mode (a software renderer runs every branch a uniform turns
// off); each switch's fallback is the mode the shader gives every other value.
const std::vector<Kovra::ShaderSwitch> kModelTypes = {{"MODEL_TYPE", {0, 1, 2, 3}, 0}};
// The material's two draws: the model's pixels, and the others.
constexpr GLint kRestRegion = 0;
constexpr GLint kModelRegion = 1;

std::vector<Kovra::ShaderSwitch> modeSwitches(FrameStep step)
{
    switch (step) {
    case FrameStep::Material: // and the region of the frame it draws (renderMaterial)
        return {kModelTypes[0], {"REGION", {kRestRegion, kModelRegion}, kRestRegion}};
    case FrameStep::Shading:
        return {{"SPECTRUM_VIEW", {0, 1, 2}, 1}, {"REGION", {kRestRegion, kModelRegion}, kRestRegion}};
    case FrameStep::Feedback:
        return {{"FEEDBACK_TYPE", {0, 1, 2, 3, 4}, 0}, {"SMUDGE", {0, 1}, 1}};
    case FrameStep::Overlay:
        return {{"OVERLAY", {0, 1}, 1}};
    case FrameStep::Final:
        return {{"DISTORTION", {0, 1}, 1}};
    default:
        return {};
    }
}

// Whether the overlay shows its image at this visibility, as overlay.fs decides.
int overlayShown(float visibility)
{
    return std::abs(std::clamp(visibility, -1.0f, 1.0f)) < 1e-3f ? 0 : 1;
}

GLenum primitiveFor(int switchValue)
{
    return switchValue == 1 ? GL_TRIANGLES : GL_LINES;
}

// Every target in the order of its row; one over others' images is built
// after its owners. A failure leaves nothing built behind.
std::array<std::unique_ptr<Kovra::Fbo>, kTargetCount> buildTargets(int32_t width, int32_t height)
{
    std::array<std::unique_ptr<Kovra::Fbo>, kTargetCount> built;
    for (std::size_t i = 0; i < kTargetCount; ++i) {
        const TargetRow& row = targets::kRows[i];
        const int32_t w = row.scale == Scale::Quarter ? width / 4 : width;
        const int32_t h = row.scale == Scale::Quarter ? height / 4 : height;
        if (row.isOver()) {
            const Kovra::Fbo& owner = *built[static_cast<std::size_t>(row.coloursOf)];
            std::vector<Kovra::Texture*> colours;
            for (unsigned c = 0; c < row.colourCount; ++c)
                colours.push_back(owner.colourTexture(row.slots[c]));
            Kovra::Texture* depth =
                row.depthOf == NoTarget ? nullptr : built[static_cast<std::size_t>(row.depthOf)]->depthTexture();
            built[i] = Kovra::Fbo::createOver(w, h, colours, depth);
        } else {
            const std::vector<GLenum> formats(row.formats.begin(), row.formats.begin() + row.colourCount);
            built[i] = Kovra::Fbo::create(formats, w, h, row.depth == Depth::WithDepth, row.filter == Filter::Nearest);
        }
    }
    return built;
}

// The two-region draws (material, shading): each quad at the far plane,
// tested against the depth there and writing none. The first draw, GL_GREATER,
// takes the pixels something nearer covers (the model's); the second,
// GL_LEQUAL, the rest. endRegions gives the depth state back as the frame
// had it.
void beginModelRegion()
{
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDepthRange(1.0, 1.0);
    glDepthFunc(GL_GREATER);
}

void endRegions()
{
    glDepthFunc(GL_LESS);
    glDepthRange(0.0, 1.0);
    glDepthMask(GL_TRUE);
    glDisable(GL_DEPTH_TEST);
}

} // namespace

// ---- construction ------------------------------------------------------------

Tumblecrew::Tumblecrew()
    : Tumblecrew(Kovra::DefaultFramebuffer::instance().width(), Kovra::DefaultFramebuffer::instance().height())
{
}

Tumblecrew::Tumblecrew(int32_t width, int32_t height)
    : spectrum(std::make_unique<float[]>(kSpectrumSize))
    , previousSpectrum(std::make_unique<float[]>(kSpectrumSize))
    , modelShader("./data/shaders/model.fs", "./data/shaders/model.vs", Kovra::ShaderSource::FromFile, kModelTypes)
    , backdropShader("./data/shaders/backdrop.fs", "./data/shaders/backdrop.vs", Kovra::ShaderSource::FromFile)
    , abstractModel(kAbstractModel)
    , sphereModel(kSphereModel)
    , envTexture(kEnvImage, GL_TEXTURE_2D, false)
    , dispTexture(kDispImage, GL_TEXTURE_2D, false)
    , spectrumTexture(GL_TEXTURE_2D)
    , overlayTexture(kOverlayImage, GL_TEXTURE_2D, false)
    , targets(buildTargets(width, height))
    , tracks(openTracks(std::make_index_sequence<kTrackCount>{}))
    , containerTexture(std::make_unique<Kovra::Texture>(kParticleImage, GL_TEXTURE_2D, true))
    , particles(containerTexture.get())
    , particleTexture(kParticleImage, GL_TEXTURE_2D, true)
{
    setModelImages();

    std::fill_n(spectrum.get(), kSpectrumSize, 0.0f);
    std::fill_n(previousSpectrum.get(), kSpectrumSize, 0.0f);

    // The same cloud on every run: positions from sines of the index, in the
    // cube -5..5. The sine is narrowed before the scaling.
    for (int i = 0; i < kParticleCount; ++i) {
        const double n = static_cast<double>(i);
        const float x = static_cast<float>(std::sin(84935.0 * n)) * 5.0f;
        const float y = static_cast<float>(std::sin(2489.0 * n + 324.9)) * 5.0f;
        const float z = static_cast<float>(std::sin(92.0 * n + 234.0)) * 5.0f;
        particles.addParticle(x, y, z);
    }
    particles.upload();

    for (const Kovra::Shader* program : programs())
        program->requireBuilt();
}

// The model pass's two images stay on their units for the whole show (the
// material pass reads the environment); the model program's relief sampler is
// set here once, and again only on a rebuilt program.
void Tumblecrew::setModelImages()
{
    putOnUnit(dispTexture, kDispUnit);
    for (std::size_t i = 0; i < modelShader.variantCount(); ++i) {
        modelShader.selectVariant(i);
        modelShader.use();
        modelShader.setInt("disp", kDispUnit);
    }
    putOnUnit(envTexture, kEnvUnit);
}

Tumblecrew::Passes::Passes()
{
    for (const StepRow& row : frameSteps())
        if (row.fragmentFile != nullptr)
            quads[static_cast<std::size_t>(row.step)].emplace(row.fragmentFile, modeSwitches(row.step));
}

std::vector<Kovra::Shader*> Tumblecrew::programs()
{
    std::vector<Kovra::Shader*> all = {&modelShader, &backdropShader};
    for (const StepRow& row : frameSteps())
        if (passes.has(row.step))
            all.push_back(&pass(row.step));
    all.push_back(&particles.getShader());
    return all;
}

void Tumblecrew::reloadShaders(const std::vector<std::string>& files)
{
    for (const Kovra::Shader* rebuilt : Kovra::rebuildShadersReading(programs(), files))
        if (rebuilt == &modelShader)
            setModelImages();
}

void Tumblecrew::prefetch()
{
    // In the order the constructor loads them; the sprite is loaded twice.
    Kovra::AssModel::prefetch(kAbstractModel);
    Kovra::AssModel::prefetch(kSphereModel);
    Kovra::Image::prefetch(kEnvImage, 3);
    Kovra::Image::prefetch(kDispImage, 3);
    Kovra::Image::prefetch(kOverlayImage, 3);
    Kovra::Image::prefetch(kParticleImage, 4);
    Kovra::Image::prefetch(kParticleImage, 4);
}

Tumblecrew::~Tumblecrew()
{
    // The spectra and the framebuffers go first (those over others' textures
    // before those); the other fields follow in the reverse of their
    // declaration, while the context is still current.
    spectrum.reset();
    previousSpectrum.reset();
    for (const bool over : {true, false})
        for (std::size_t i = 0; i < kTargetCount; ++i)
            if (targets::kRows[i].isOver() == over)
                targets[i].reset();
}

// ---- track reads ---------------------------------------------------------------

float Tumblecrew::value(TrackRead<Reading::Float> read) const
{
    return static_cast<float>(tracks[static_cast<std::size_t>(read.track)].value());
}

int Tumblecrew::truncated(TrackRead<Reading::Truncated> read) const
{
    return truncatedValue(tracks[static_cast<std::size_t>(read.track)].value());
}

int Tumblecrew::rounded(TrackRead<Reading::Rounded> read) const
{
    return roundedValue(tracks[static_cast<std::size_t>(read.track)].value());
}

void Tumblecrew::probe(FrameStep step) const
{
    if (frameProbe != nullptr)
        frameProbe->stepBegins(step);
}

// ---- per frame -------------------------------------------------------------------

void Tumblecrew::update(double dt)
{
    Kovra::Camera::instance().update();
    elapsedTime += dt;
    particles.update(dt);
    // One tick per period at most; the excess is dropped, not carried over.
    tickAccumulator += dt;
    if (tickAccumulator >= tickPeriod)
        tickAccumulator = 0.0;
}

void Tumblecrew::seedMoment(int64_t frame, double step)
{
    // The sums of a run from the start, step by step, so they round as it does.
    double elapsed = 0.0;
    double tick = 0.0;
    for (int64_t k = 0; k < frame; ++k) {
        elapsed += step;
        tick += step;
        if (tick >= tickPeriod)
            tick = 0.0;
    }
    elapsedTime = elapsed;
    particles.setClock(elapsed);
    tickAccumulator = tick;
    // The count wraps from the largest value to 0, as render wraps it.
    frameCounter = static_cast<int32_t>(frame % (static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1));

    std::fill_n(spectrum.get(), kSpectrumSize, 0.0f);
    std::fill_n(previousSpectrum.get(), kSpectrumSize, 0.0f);
    framesBeforeFrame = -1;
    const std::array<GLfloat, 4> black = {0.0f, 0.0f, 0.0f, 0.0f};
    for (Target history : {Target::FeedbackEven, Target::FeedbackOdd}) {
        Kovra::Fbo& buffer = fbo(history);
        buffer.bind();
        glClearBufferfv(GL_COLOR, 0, black.data());
        buffer.unbind();
    }
}

// The smudge reads the history along its own contours: where two histories
// differ a little, it reads them at other places, so the difference never
// dies out while the smudge is on. Outside it every tick keeps at most
// "feedback-amount" (below 1) of the difference.
int64_t Tumblecrew::historyFrames(int64_t frame, double step) const
{
    if (frame <= 0 || !(step > 0.0))
        return 0;
    // The tick comes every frame up to about 60 a second, every few frames above.
    const int64_t framesPerTick = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(tickPeriod / step - 1e-9)));
    const int64_t needed = kHistoryTicks * framesPerTick;
    const double rowsPerSecond = Kovra::Music::instance().rowsPerSecond();
    const Kovra::SyncTrackData& smudging = tracks[static_cast<std::size_t>(Track::FeedbackSmudging)].data();
    int64_t unsmudged = 0;
    for (int64_t k = frame - 1; k >= 0; --k) {
        const double row = static_cast<double>(k) * step * rowsPerSecond;
        unsmudged = static_cast<float>(Kovra::evaluateTrack(smudging, row)) > 0.0f ? 0 : unsmudged + 1;
        if (unsmudged >= needed)
            return frame - k;
    }
    return frame;
}

void Tumblecrew::rewindFrame()
{
    if (framesBeforeFrame < 0)
        return;
    frameCounter = framesBeforeFrame;
    std::copy(spectrumBeforeFrame.begin(), spectrumBeforeFrame.end(), previousSpectrum.get());
}

void Tumblecrew::updateSpectrum()
{
    // The frame's first step: what it starts from, should it be drawn again.
    framesBeforeFrame = frameCounter;
    std::copy_n(previousSpectrum.get(), kSpectrumSize, spectrumBeforeFrame.begin());

    // The fetch writes the lower 512 bins; the upper half stays 0 for ever.
    Kovra::Music::instance().getFFT(spectrum.get());
    const float weight = value(Track::FftSmoother);
    const double keep = 1.0 - static_cast<double>(weight);
    for (std::size_t k = 0; k < kSpectrumSize; ++k) {
        const float fresh = weight * spectrum[k];
        const double blended = static_cast<double>(fresh) + static_cast<double>(previousSpectrum[k]) * keep;
        spectrum[k] = static_cast<float>(blended);
        previousSpectrum[k] = spectrum[k];
    }

    // 8 normalised bits, so the shaders read magnitudes clamped to 0..1.
    putOnUnit(spectrumTexture, kSpectrumUnit);
    uploadSpectrumLevel(0, spectrum.get(), kSpectrumSize);
    uploadSpectrumMipmaps();
    spectrumTexture.setParameter(GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    spectrumTexture.setParameter(GL_TEXTURE_MIN_FILTER, GL_LINEAR);
}

// The spectrum's mip levels, each value the mean of the two above it: the
// same chain glGenerateMipmap makes, without the pass per level that a
// software renderer compiles and runs for it on this thread.
void Tumblecrew::uploadSpectrumMipmaps()
{
    std::array<float, kSpectrumSize / 2> level{};
    const float* above = spectrum.get();
    GLint index = 1;
    for (std::size_t size = kSpectrumSize / 2; size >= 1; size /= 2, ++index) {
        for (std::size_t k = 0; k < size; ++k)
            level[k] = 0.5f * (above[2 * k] + above[2 * k + 1]);
        uploadSpectrumLevel(index, level.data(), size);
        above = level.data(); // read ahead of the write: entry k reads 2k and 2k + 1
    }
}

// One level as 8 normalised bits, each value rounded as GL rounds floats it
// is given for such a texture (clamped to 0..1, times 255, halves to even), so
// every GL, OpenGL ES included, stores the same bytes.
void Tumblecrew::uploadSpectrumLevel(GLint index, const float* values, std::size_t size)
{
    std::array<uint8_t, kSpectrumSize> bytes{};
    for (std::size_t k = 0; k < size; ++k) {
        const float x = values[k];
        bytes[k] = x > 1.0f ? 255 : x > 0.0f ? static_cast<uint8_t>(std::lrint(x * 255.0f)) : 0; // NaN: 0
    }
    spectrumTexture.image2D(GL_TEXTURE_2D, index, GL_R8, static_cast<GLsizei>(size), 1, 0, GL_RED, GL_UNSIGNED_BYTE,
                            bytes.data());
}

// ---- the chain ---------------------------------------------------------------------

#define DROVIK_STEP_METHOD(enumerator, name, binding, target, fragment, method) &Tumblecrew::method,
const std::array<Tumblecrew::StepMethod, kStepCount> Tumblecrew::stepMethods = {
    DROVIK_FRAME_STEPS(DROVIK_STEP_METHOD)};
#undef DROVIK_STEP_METHOD

void Tumblecrew::render()
{
    const Kovra::DefaultFramebuffer& screen = Kovra::DefaultFramebuffer::instance();
    now.width = static_cast<float>(screen.width());
    now.height = static_cast<float>(screen.height());

    Kovra::Camera& camera = Kovra::Camera::instance();
    camera.update();
    now.projection = camera.projection();
    now.eye = camera.eyePosition();
    // Even frames draw into the first of each ping-pong pair and read the
    // other, odd frames the other way round.
    now.odd = frameCounter % 2 != 0;

    bool chainBound = false;
    for (const StepRow& row : frameSteps()) {
        if (row.binding == Binding::Nested)
            continue; // the step they are nested in runs them
        if (row.binding != Binding::Unbound && !chainBound) {
            bindChain();
            chainBound = true;
        }
        probe(row.step);
        if (row.binding == Binding::Around)
            drawnInto(row.target).bind();
        (this->*stepMethods[static_cast<std::size_t>(row.step)])();
        // The chained target below becomes current with its viewport, the
        // last one the window.
        if (row.binding == Binding::Around || row.binding == Binding::Chained)
            drawnInto(row.target).unbind();
    }

    if (frameProbe != nullptr)
        frameProbe->frameEnds();
}

void Tumblecrew::bindChain()
{
    // The whole chain goes on the stack in the reverse order of use: each
    // unbind after a step makes the next step's target current with its
    // viewport. None of these targets is cleared: each pass covers all of its
    // target, and nothing reads the scene's depth.
    const auto& steps = frameSteps();
    for (auto row = steps.rbegin(); row != steps.rend(); ++row)
        if (row->binding == Binding::Chained)
            drawnInto(row->target).bind();
    glEnable(GL_DEPTH_TEST);
}

void Tumblecrew::runStep(FrameStep step)
{
    probe(step);
    (this->*stepMethods[static_cast<std::size_t>(step)])();
}

Kovra::Fbo& Tumblecrew::drawnInto(Target which)
{
    const Target alternate = targetRow(which).alternate;
    return alternate != NoTarget && now.odd ? fbo(alternate) : fbo(which);
}

Kovra::Fbo& Tumblecrew::previousOf(Target which)
{
    const Target alternate = targetRow(which).alternate;
    return alternate != NoTarget && !now.odd ? fbo(alternate) : fbo(which);
}

Kovra::Fbo& Tumblecrew::input(FrameStep step)
{
    for (auto i = static_cast<std::size_t>(step); i-- > 0;) {
        const StepRow& row = frameSteps()[i];
        if (row.binding == Binding::Chained || row.binding == Binding::Around)
            return drawnInto(row.target);
    }
    throw Kovra::Kexception("No step before this one draws into a target.");
}

// ---- full-screen passes ----------------------------------------------------------

void Tumblecrew::renderSsao()
{
    const glm::mat4 projection = Kovra::Camera::instance().projection();
    Kovra::Fbo& geometry = fbo(Target::GBuffer);
    putOnUnit(*geometry.colourTexture(kColours), kSsaoColorsUnit);
    putOnUnit(*geometry.colourTexture(kNormals), kSsaoNormalsUnit);
    putOnUnit(*geometry.depthTexture(), kSsaoDepthUnit);
    Kovra::ScreenQuad& ssaoPass = pass(FrameStep::Ssao);
    ssaoPass.use();
    ssaoPass.setInt("colors", kSsaoColorsUnit);
    ssaoPass.setInt("normals", kSsaoNormalsUnit);
    ssaoPass.setInt("dbuffer", kSsaoDepthUnit);
    ssaoPass.setFloat("rad", value(Track::SsaoRad));
    ssaoPass.setFloat("rcRadius", value(Track::RcRad));
    ssaoPass.setMat4("M", 1, GL_FALSE, glm::value_ptr(projection));
    ssaoPass.draw();
}

void Tumblecrew::renderBlur()
{
    putOnUnit(*input(FrameStep::Blur).colourTexture(kOnly), kBlurInputUnit);
    Kovra::ScreenQuad& blurPass = pass(FrameStep::Blur);
    blurPass.use();
    blurPass.setInt("inputtext", kBlurInputUnit);
    blurPass.draw();
}

void Tumblecrew::renderShading()
{
    Kovra::Fbo& geometry = fbo(Target::GBuffer);
    putOnUnit(*geometry.colourTexture(kColours), kShadingColorsUnit);
    putOnUnit(*geometry.colourTexture(kNormals), kShadingNormalsUnit);
    putOnUnit(*input(FrameStep::Shading).colourTexture(kOnly), kShadingSsaoUnit);
    putOnUnit(*geometry.depthTexture(), kShadingDepthUnit);
    glDisable(GL_DEPTH_TEST);
    Kovra::ScreenQuad& shadingPass = pass(FrameStep::Shading);
    // Two draws, as the material's: the model's pixels lit, then the others
    // as they are. The depth they test is a copy of the geometry buffer's,
    // which the lit draw reads as a texture (a target cannot read its own).
    Kovra::Fbo& scene = fbo(Target::Scene);
    const int width = geometry.width(), height = geometry.height();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, geometry.id());
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, scene.id());
    beginModelRegion();
    const int spectrumView = truncated(Track::SpectrumDebug);
    shadingPass.select({spectrumView, kModelRegion});
    shadingPass.use();
    shadingPass.setInt("colors", kShadingColorsUnit);
    shadingPass.setInt("normals", kShadingNormalsUnit);
    shadingPass.setInt("ssao", kShadingSsaoUnit);
    shadingPass.setInt("depth", kShadingDepthUnit);
    shadingPass.setInt("fftDebug", kSpectrumUnit);
    shadingPass.setMat4("projection", 1, GL_FALSE, glm::value_ptr(now.projection));
    shadingPass.setVec3("eyepos", now.eye.x, now.eye.y, now.eye.z);
    {
        const float lightX = value(Track::LightAx);
        const float lightY = value(Track::LightAy);
        const float lightZ = value(Track::LightAz);
        shadingPass.setVec3("lightpos", lightX, lightY, lightZ);
    }
    shadingPass.setFloat("lightIntensity", value(Track::LightAi));
    shadingPass.draw();

    glDepthFunc(GL_LEQUAL);
    shadingPass.select({spectrumView, kRestRegion});
    shadingPass.use();
    shadingPass.setInt("colors", kShadingColorsUnit);
    shadingPass.setInt("fftDebug", kSpectrumUnit);
    shadingPass.draw();

    endRegions();
}

void Tumblecrew::renderFeedback()
{
    putOnUnit(*input(FrameStep::Feedback).colourTexture(kOnly), kCurrentSceneUnit);
    putOnUnit(*previousOf(Target::FeedbackEven).colourTexture(kOnly), kPreviousFrameUnit);
    Kovra::ScreenQuad& feedbackPass = pass(FrameStep::Feedback);
    const int renderTime = tickAccumulator == 0.0 ? 1 : 0;
    const float smudging = value(Track::FeedbackSmudging);
    feedbackPass.select({truncated(Track::FeedbackType), smudging > 0.0f && renderTime != 0 ? 1 : 0});
    feedbackPass.use();
    feedbackPass.setInt("currentScene", kCurrentSceneUnit);
    feedbackPass.setInt("previousFrame", kPreviousFrameUnit);
    feedbackPass.setInt("depthMap", kShadingDepthUnit);
    feedbackPass.setFloat("w", now.width);
    feedbackPass.setFloat("h", now.height);
    feedbackPass.setFloat("fba", value(Track::FeedbackAmount));
    feedbackPass.setFloat("wet", value(Track::FeedbackWet));
    feedbackPass.setFloat("dry", value(Track::FeedbackDry));
    feedbackPass.setFloat("zoom", value(Track::FeedbackZoom));
    feedbackPass.setFloat("na", value(Track::FeedbackNoiseAmount));
    feedbackPass.setFloat("nf", value(Track::FeedbackNoiseFreq));
    feedbackPass.setFloat("blender", value(Track::FeedbackRegularization));
    feedbackPass.setFloat("smudgeamount", smudging);
    feedbackPass.setFloat("smudgestep", value(Track::FeedbackSmudgeStep));
    feedbackPass.setFloat("macroSize", value(Track::FeedbackMacroSize));
    feedbackPass.setFloat("time", static_cast<float>(elapsedTime));
    feedbackPass.setInt("renderTime", renderTime);
    feedbackPass.draw();
    // Wraps from the largest value to 0: odd to even, so the buffers keep
    // alternating. The frame's half of the pair was chosen when it began.
    frameCounter = frameCounter == std::numeric_limits<int32_t>::max() ? 0 : frameCounter + 1;
}

void Tumblecrew::renderOverlay()
{
    putOnUnit(*input(FrameStep::Overlay).colourTexture(kOnly), kOverlayInputUnit);
    Kovra::ScreenQuad& overlayPass = pass(FrameStep::Overlay);
    const float visibility = value(Track::OverlayVisibility);
    overlayPass.select({overlayShown(visibility)});
    overlayPass.use();
    putOnUnit(overlayTexture, kOverlayImageUnit);
    overlayPass.setInt("overlaygfx", kOverlayImageUnit);
    overlayPass.setFloat("overlayVisibility", visibility);
    overlayPass.setVec2("res", now.width, now.height);
    overlayPass.setFloat("stetson", 0.0f);
    overlayPass.setFloat("brightness", value(Track::PostBrightness));
    overlayPass.setFloat("hueshift", value(Track::PostHueshift));
    overlayPass.setFloat("saturation", value(Track::PostSaturation));
    overlayPass.setInt("inputtex", kOverlayInputUnit);
    overlayPass.setFloat("iTime", static_cast<float>(elapsedTime));
    overlayPass.draw();
}

void Tumblecrew::renderFinal()
{
    putOnUnit(*input(FrameStep::Final).colourTexture(kOnly), kFinalInputUnit);
    Kovra::ScreenQuad& fxaaPass = pass(FrameStep::Final);
    const float amplitude = value(Track::DistAmplitude);
    fxaaPass.select({amplitude != 0.0f ? 1 : 0});
    fxaaPass.use();
    fxaaPass.setInt("inputtex", kFinalInputUnit);
    fxaaPass.setFloat("syncAmplitude", amplitude);
    fxaaPass.setFloat("syncHeight", value(Track::DistHeight));
    fxaaPass.setFloat("syncSeed", value(Track::DistSeed));
    fxaaPass.setVec2("resolution", now.width, now.height);
    fxaaPass.draw();
}

// ---- model pass --------------------------------------------------------------------

void Tumblecrew::renderModel()
{
    const GLenum modelPrimitive = primitiveFor(rounded(Track::TriangularizeModel));
    now.backgroundPrimitive = primitiveFor(rounded(Track::TriangularizeBg));

    // The surfaces first: the geometry programs leave what the material needs
    // of each pixel against the depth, and light nothing. Cleared: the depth,
    // and the surface target, whose alpha tells what the pixel shows.
    // The geometry buffer's colours and normals are not: the material pass
    // writes every pixel of both; nor the model's other inputs, which it
    // reads only where this frame's model left its surface.
    fbo(Target::Surface).bind();
    const GLfloat far = 1.0f;
    glClearBufferfv(GL_COLOR, kSurfaceTarget, kNothing.data());
    glClearBufferfv(GL_DEPTH, 0, &far);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    now.modelType = truncated(Track::ModelType);
    modelShader.select({now.modelType});
    modelShader.use();

    Kovra::Camera& camera = Kovra::Camera::instance();
    camera.update();

    // A slow wobble of the whole view from 2D simplex noise, in degrees per track.
    const float t = static_cast<float>(elapsedTime) * value(Track::CameraNoiseVelocity);
    const glm::mat4 identity(1.0f);
    const float angleZ = glm::simplex(glm::vec2(1.0f, t)) * value(Track::CameraNoiseZ) * kNoiseDegreesToRadians;
    const glm::mat4 rotationZ = glm::rotate(identity, angleZ, glm::vec3(0.0f, 0.0f, 1.0f));
    const float angleY = glm::simplex(glm::vec2(t, 1.0f)) * value(Track::CameraNoiseY) * kNoiseDegreesToRadians;
    const glm::mat4 rotationY = glm::rotate(identity, angleY, glm::vec3(0.0f, 1.0f, 0.0f));
    const float angleX =
        glm::simplex(glm::vec2(t + 0.4f, 5.0f)) * value(Track::CameraNoiseX) * kNoiseDegreesToRadians;
    const glm::mat4 rotationX = glm::rotate(identity, angleX, glm::vec3(1.0f, 0.0f, 0.0f));
    now.noiseRotation = rotationX * rotationY * rotationZ;

    now.modelProjection = camera.projection();
    const glm::mat4& projection = now.modelProjection;
    camera.update();

    // Mode 2 orbits the origin (no noise), 0 is the free camera, anything else
    // looks at the origin.
    now.cameraMode = rounded(Track::CameraMode);
    const glm::vec3 origin(0.0f);
    glm::mat4& modelView = now.modelView;
    if (now.cameraMode == 2)
        modelView = camera.orbitView();
    else if (now.cameraMode == 0)
        modelView = camera.freeView() * now.noiseRotation;
    else
        modelView = camera.lookAtView(origin) * now.noiseRotation;
    const glm::mat4 modelViewProjection = projection * modelView;

    modelShader.setMat4("MVP", 1, GL_FALSE, glm::value_ptr(modelViewProjection));
    modelShader.setMat4("MV", 1, GL_FALSE, glm::value_ptr(modelView));
    modelShader.setFloat("iGlobalTime", static_cast<float>(elapsedTime));
    modelShader.setFloat("ampliytude", 2.0f);
    modelShader.setInt("fft", kSpectrumUnit);
    now.fftAmplitude = value(Track::FftAmplitude);
    modelShader.setFloat("fftAmplitude", now.fftAmplitude);
    modelShader.setFloat("fftChannel", value(Track::FftChannel));
    const Profile longitude{value(Track::ShapeA1),  value(Track::ShapeB1),  value(Track::ShapeM1),
                            value(Track::ShapeN11), value(Track::ShapeN21), value(Track::ShapeN31)};
    const Profile latitude{value(Track::ShapeA2),  value(Track::ShapeB2),  value(Track::ShapeM2),
                           value(Track::ShapeN12), value(Track::ShapeN22), value(Track::ShapeN32)};
    auto setProfile = [&](const std::array<const char*, 6>& names, const Profile& profile) {
        const std::array<float, 6> values = {profile.a, profile.b, profile.m, profile.n1, profile.n2, profile.n3};
        for (std::size_t i = 0; i < names.size(); ++i)
            modelShader.setFloat(names[i], values[i]);
    };
    setProfile({"a1a", "b1a", "m1a", "n11a", "n21a", "n31a"}, longitude);
    setProfile({"a2b", "b2b", "m2b", "n12b", "n22b", "n32b"}, latitude);
    // The vertex stage keeps its uniform: built in, the shapes' arithmetic
    // would fuse differently and move the model by a rounding.
    modelShader.setInt("modelType", now.modelType);
    const int glitchBox = rounded(Track::GlitchBox);
    modelShader.setInt("glitcherShitser", glitchBox);
    {
        const float boxX = value(Track::GlitchBoxX);
        const float boxY = value(Track::GlitchBoxY);
        const float boxZ = value(Track::GlitchBoxZ);
        modelShader.setVec3("boxScale", boxX, boxY, boxZ);
    }
    modelShader.setVec3("boxOffset", 0.0f, value(Track::GlitchBoxOffsetY), 0.0f);
    // The model's triangles wind clockwise seen from outside.
    const bool cullFarSide =
        farSideHidden({now.modelType, glitchBox, longitude, latitude, now.fftAmplitude}, modelView, projection);
    if (cullFarSide) {
        glFrontFace(GL_CW);
        glEnable(GL_CULL_FACE);
    }
    abstractModel.draw(modelPrimitive);
    if (cullFarSide) {
        glDisable(GL_CULL_FACE);
        glFrontFace(GL_CCW);
    }

    runStep(FrameStep::Background);
    // Then the material of both, once per pixel, into the colours and the
    // normals; the particles add over them.
    runStep(FrameStep::Material);
    runStep(FrameStep::Particles);
    fbo(Target::Material).unbind();
    glEnable(GL_DEPTH_TEST);
}

// The background comes after the model and only where the model left the
// cleared depth of 1.0: drawn at depth 1.0 (the depth range pinned there)
// with GL_LEQUAL and no depth write, it never occludes the model and leaves
// depth 1.0 wherever it alone shows. It leaves its direction alone: the
// model's other inputs are read only where the model is, and every target a
// program writes costs a software renderer for every block it touches.
void Tumblecrew::renderBackground()
{
    fbo(Target::Surface).unbind();
    fbo(Target::Backdrop).bind();
    Kovra::Camera& camera = Kovra::Camera::instance();
    const glm::vec3 origin(0.0f);
    const glm::mat4 identity(1.0f);
    glm::mat4 backgroundView;
    if (now.cameraMode == 2)
        backgroundView = camera.orbitView();
    else if (now.cameraMode == 0)
        backgroundView = camera.rotationView() * now.noiseRotation;
    else
        backgroundView = camera.lookAtView(origin) * now.noiseRotation;
    const float offsetZ = value(Track::SboxZ);
    const float offsetY = value(Track::SboxY);
    const float offsetX = value(Track::SboxX);
    const glm::mat4 translation = glm::translate(identity, glm::vec3(offsetX, offsetY, offsetZ));
    const glm::mat4 scaling = glm::scale(identity, glm::vec3(10.0f, 10.0f, 10.0f));
    const glm::mat4 backgroundMvp = (now.modelProjection * (backgroundView * scaling)) * translation;

    backdropShader.use();
    backdropShader.setMat4("MVP", 1, GL_FALSE, glm::value_ptr(backgroundMvp));
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDepthRange(1.0, 1.0);
    sphereModel.draw(now.backgroundPrimitive);
    glDepthRange(0.0, 1.0);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    fbo(Target::Backdrop).unbind();
}

// Lights what the geometry programs left, into the colours and normals: the
// model's surface from the environment where it is, the background's view of
// the environment where that is. Two draws, each only where the depth test
// lets it through (the quad pinned at the far plane, the depth only read):
// the model's pixels, the only ones nearer, then all the others, so neither
// pays for the other's look (a software renderer skips a block the test
// rejects, where it runs both sides of any branch). Leaves its target bound
// for the particles, with the depth test off.
void Tumblecrew::renderMaterial()
{
    fbo(Target::Material).bind();
    Kovra::Fbo& inputs = fbo(Target::MaterialInputs);
    putOnUnit(*inputs.colourTexture(0), kMaterialSurfaceUnit);
    putOnUnit(*inputs.colourTexture(1), kMaterialViewUnit);
    putOnUnit(*inputs.colourTexture(2), kMaterialEdgeUnit);
    Kovra::ScreenQuad& materialPass = pass(FrameStep::Material);
    beginModelRegion();
    materialPass.select({now.modelType, kModelRegion});
    materialPass.use();
    materialPass.setInt("surface", kMaterialSurfaceUnit);
    materialPass.setInt("view", kMaterialViewUnit);
    materialPass.setInt("edges", kMaterialEdgeUnit);
    materialPass.setInt("env", kEnvUnit);
    materialPass.setMat4("MV", 1, GL_FALSE, glm::value_ptr(now.modelView));
    materialPass.setFloat("fftAmplitude", now.fftAmplitude);
    materialPass.draw();

    glDepthFunc(GL_LEQUAL);
    materialPass.select({now.modelType, kRestRegion});
    materialPass.use();
    materialPass.setInt("surface", kMaterialSurfaceUnit);
    materialPass.setInt("env", kEnvUnit);
    materialPass.draw();

    endRegions();
}

void Tumblecrew::renderParticles()
{
    if (rounded(Track::ShowParticles) == 0)
        return;
    // Additive and undepthed: the cloud glows over everything, and leaves
    // the normals as they are.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    particles.update(0.0);
    Kovra::Shader& particleShader = particles.getShader();
    particleShader.use();
    putOnUnit(particleTexture, kParticleUnit);
    particleShader.setInt("particleTex", kParticleUnit);
    particles.setModelMatrix(glm::mat4(1.0f));
    particles.setViewMatrix(now.modelView);
    particles.setProjectionMatrix(now.modelProjection);
    particles.draw();
    glDisable(GL_BLEND);
}

} // namespace Drovik
