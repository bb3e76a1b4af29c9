// The show's sync tracks, in the order the show opens them. The enum indexes
// the show's table of handles; kTrackNames gives each file's name.
#pragma once

#include <array>
#include <cstddef>

namespace Drovik {

enum class Track : std::size_t {
    OverlayHiha,          // opened, not read
    Radial,               // opened, not read
    SsaoRad,              // "rad" of ao.fs
    RcRad,                // "rcRadius" of ao.fs
    LightAx,              // "lightpos" of drdr.fs
    LightAy,
    LightAz,
    PostBrightness,       // grade of overlay.fs
    PostHueshift,
    PostSaturation,
    FftAmplitude,         // spectrum displacement of the model
    FftChannel,
    SpectrumDebug,        // "showSpectrum" of drdr.fs
    FeedbackAmount,       // feedback.fs
    FeedbackType,
    FeedbackWet,
    FeedbackDry,
    FeedbackZoom,
    FeedbackNoiseAmount,
    FeedbackNoiseFreq,
    FeedbackMacroSize,
    FeedbackSmudging,
    FeedbackSmudgeStep,
    FeedbackRegularization,
    TriangularizeModel,   // primitives of the model pass
    TriangularizeBg,
    CameraMode,
    ModelType,
    BaseModel,            // opened, not used
    ShapeA1,              // the first superformula profile
    ShapeB1,
    ShapeM1,
    ShapeN11,
    ShapeN21,
    ShapeN31,
    ShapeA2,              // the second superformula profile
    ShapeB2,
    ShapeM2,
    ShapeN12,
    ShapeN22,
    ShapeN32,
    FftSmoother,          // weight of the newest spectrum
    CameraNoiseX,         // camera noise, degrees
    CameraNoiseY,
    CameraNoiseZ,
    CameraNoiseVelocity,
    GlitchBoxX,           // the glitch box of the model shader
    GlitchBoxY,
    GlitchBoxZ,
    GlitchBoxOffsetY,
    GlitchBox,
    DistAmplitude,        // sync distortion of fxaa.fs
    DistHeight,
    DistSeed,
    ShowParticles,
    LightAi,              // "lightIntensity" of drdr.fs
    OverlayVisibility,
    SboxX,                // translation of the background sphere
    SboxY,
    SboxZ,
    CamLat,               // read by the camera's orbit view, not by the show
    CamLon,
    CamRad,
    Count
};

inline constexpr std::size_t kTrackCount = static_cast<std::size_t>(Track::Count);

inline constexpr std::array<const char*, kTrackCount> kTrackNames = {
    "overlayhiha",
    "radial",
    "ssaoRad",
    "rcRad",
    "lightAx",
    "lightAy",
    "lightAz",
    "Post-brightness",
    "Post-hueshift",
    "Post-saturation",
    "fftAmplitude",
    "fftChannel",
    "spectraaliDebuggeri",
    "feedback-amount",
    "feedback-type",
    "feedback-wet",
    "feedback-dry",
    "feedback-zoom",
    "feedback-noiseamount",
    "feedback-noisefreq",
    "feedback-macrosize",
    "feedback-smudging",
    "feedback-smudgestep",
    "feedback-regularization",
    "triangularize-model",
    "triangularize-bg",
    "cameraMode",
    "modeltype",
    "basemodel",
    "SSsta1a",
    "SSstb1a",
    "SSstm1a",
    "SSstn11a",
    "SSstn21a",
    "SSstn31a",
    "SSsta1b",
    "SSstb1b",
    "SSstm1b",
    "SSstn12b",
    "SSsta22b",
    "SSsta32b",
    "fft-smoother",
    "camera-noise-x",
    "camera-noise-y",
    "camera-noise-z",
    "camera-noise-velocity",
    "glitch-box-x",
    "glitch-box-y",
    "glitch-box-z",
    "glitch-box-offset-y",
    "glitch-box",
    "dist-amplitude",
    "dist-height",
    "dist-seed",
    "show-particles",
    "lightAi",
    "overlay-layer-visibility",
    "sbox-x",
    "sbox-y",
    "sbox-z",
    "cam-lat",
    "cam-lon",
    "cam-rad",
};
static_assert(kTrackCount == 63);

// Track values are doubles; ints for uniforms are taken toward zero, switches
// and modes are rounded with halves away from zero. Values beyond the int range
// saturate and NaN counts as 0, so a bad key can never make the conversion undefined.
int truncatedValue(double value);
int roundedValue(double value);

} // namespace Drovik
