// The show's sync tracks: one table, in the order the show opens them. Each
// row gives the name the code uses, the track file's name and how the show
// reads the value; the enum, the table of names and readings, and the track
// tools' list of known tracks all come from these rows. A new track is one row
// here plus its use.
#pragma once

#include <array>
#include <cstddef>

// ROW(enumerator, file name, reading)
#define DROVIK_SHOW_TRACKS(ROW)                                                                 \
    ROW(OverlayHiha, "overlayhiha", Unread)                                                     \
    ROW(Radial, "radial", Unread)                                                               \
    ROW(SsaoRad, "ssaoRad", Float)                        /* "rad" of ao.fs */                  \
    ROW(RcRad, "rcRad", Float)                            /* "rcRadius" of ao.fs */             \
    ROW(LightAx, "lightAx", Float)                        /* "lightpos" of drdr.fs */           \
    ROW(LightAy, "lightAy", Float)                                                              \
    ROW(LightAz, "lightAz", Float)                                                              \
    ROW(PostBrightness, "Post-brightness", Float)         /* grade of overlay.fs */             \
    ROW(PostHueshift, "Post-hueshift", Float)                                                   \
    ROW(PostSaturation, "Post-saturation", Float)                                               \
    ROW(FftAmplitude, "fftAmplitude", Float)              /* spectrum on the model */           \
    ROW(FftChannel, "fftChannel", Float)                                                        \
    ROW(SpectrumDebug, "spectraaliDebuggeri", Truncated)  /* "showSpectrum" of drdr.fs */       \
    ROW(FeedbackAmount, "feedback-amount", Float)         /* feedback.fs */                     \
    ROW(FeedbackType, "feedback-type", Truncated)                                               \
    ROW(FeedbackWet, "feedback-wet", Float)                                                     \
    ROW(FeedbackDry, "feedback-dry", Float)                                                     \
    ROW(FeedbackZoom, "feedback-zoom", Float)                                                   \
    ROW(FeedbackNoiseAmount, "feedback-noiseamount", Float)                                     \
    ROW(FeedbackNoiseFreq, "feedback-noisefreq", Float)                                         \
    ROW(FeedbackMacroSize, "feedback-macrosize", Float)                                         \
    ROW(FeedbackSmudging, "feedback-smudging", Float)                                           \
    ROW(FeedbackSmudgeStep, "feedback-smudgestep", Float)                                       \
    ROW(FeedbackRegularization, "feedback-regularization", Float)                               \
    ROW(TriangularizeModel, "triangularize-model", Rounded) /* primitives */                    \
    ROW(TriangularizeBg, "triangularize-bg", Rounded)                                           \
    ROW(CameraMode, "cameraMode", Rounded)                                                      \
    ROW(ModelType, "modeltype", Truncated)                                                      \
    ROW(BaseModel, "basemodel", Unread)                                                         \
    ROW(ShapeA1, "SSsta1a", Float)                        /* first superformula profile */      \
    ROW(ShapeB1, "SSstb1a", Float)                                                              \
    ROW(ShapeM1, "SSstm1a", Float)                                                              \
    ROW(ShapeN11, "SSstn11a", Float)                                                            \
    ROW(ShapeN21, "SSstn21a", Float)                                                            \
    ROW(ShapeN31, "SSstn31a", Float)                                                            \
    ROW(ShapeA2, "SSsta1b", Float)                        /* second profile */                  \
    ROW(ShapeB2, "SSstb1b", Float)                                                              \
    ROW(ShapeM2, "SSstm1b", Float)                                                              \
    ROW(ShapeN12, "SSstn12b", Float)                                                            \
    ROW(ShapeN22, "SSsta22b", Float)                                                            \
    ROW(ShapeN32, "SSsta32b", Float)                                                            \
    ROW(FftSmoother, "fft-smoother", Float)               /* weight of the new spectrum */      \
    ROW(CameraNoiseX, "camera-noise-x", Float)            /* camera noise, degrees */           \
    ROW(CameraNoiseY, "camera-noise-y", Float)                                                  \
    ROW(CameraNoiseZ, "camera-noise-z", Float)                                                  \
    ROW(CameraNoiseVelocity, "camera-noise-velocity", Float)                                    \
    ROW(GlitchBoxX, "glitch-box-x", Float)                /* glitch box of the model */         \
    ROW(GlitchBoxY, "glitch-box-y", Float)                                                      \
    ROW(GlitchBoxZ, "glitch-box-z", Float)                                                      \
    ROW(GlitchBoxOffsetY, "glitch-box-offset-y", Float)                                         \
    ROW(GlitchBox, "glitch-box", Rounded)                                                       \
    ROW(DistAmplitude, "dist-amplitude", Float)           /* distortion of fxaa.fs */           \
    ROW(DistHeight, "dist-height", Float)                                                       \
    ROW(DistSeed, "dist-seed", Float)                                                           \
    ROW(ShowParticles, "show-particles", Rounded)                                               \
    ROW(LightAi, "lightAi", Float)                        /* "lightIntensity" of drdr.fs */     \
    ROW(OverlayVisibility, "overlay-layer-visibility", Float)                                   \
    ROW(SboxX, "sbox-x", Float)                           /* background translation */          \
    ROW(SboxY, "sbox-y", Float)                                                                 \
    ROW(SboxZ, "sbox-z", Float)                                                                 \
    ROW(CamLat, "cam-lat", Unread)                        /* the camera reads its own */        \
    ROW(CamLon, "cam-lon", Unread)                                                              \
    ROW(CamRad, "cam-rad", Unread)

namespace Drovik {

// How the show uses a track's double: as a float, as an int taken toward zero,
// as an int rounded with halves away from zero (switches and modes), or not
// at all (opened, so its file loads like the others, but never read).
enum class Reading { Unread, Float, Truncated, Rounded };

struct TrackInfo {
    const char* name;
    Reading reading;
};

#define DROVIK_TRACK_ENUMERATOR(id, name, reading) id,
enum class Track : std::size_t { DROVIK_SHOW_TRACKS(DROVIK_TRACK_ENUMERATOR) Count };
#undef DROVIK_TRACK_ENUMERATOR

inline constexpr std::size_t kTrackCount = static_cast<std::size_t>(Track::Count);

#define DROVIK_TRACK_INFO(id, name, reading) TrackInfo{name, Reading::reading},
inline constexpr std::array<TrackInfo, kTrackCount> kTracks = {DROVIK_SHOW_TRACKS(DROVIK_TRACK_INFO)};
#undef DROVIK_TRACK_INFO

constexpr const TrackInfo& trackInfo(Track track)
{
    return kTracks[static_cast<std::size_t>(track)];
}

// A track the show reads in one way, checked against its row when the code
// compiles: reading a track other than as its row says does not build.
template <Reading R>
struct TrackRead {
    consteval TrackRead(Track read)
        : track(read)
    {
        if (trackInfo(read).reading != R)
            throw "the track table reads this track another way";
    }
    Track track;
};

// Track values are doubles; ints for uniforms are taken toward zero, switches
// and modes are rounded with halves away from zero. Values beyond the int range
// saturate and NaN counts as 0, so a bad key can never make the conversion undefined.
int truncatedValue(double value);
int roundedValue(double value);

} // namespace Drovik
