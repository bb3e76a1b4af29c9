// The frame's chain, written once: the targets a frame draws into, and the
// steps of a frame in the order they run, each with the target it draws into
// and how that target is bound. The enums, the step names a probe reports, the
// full-screen programs, the building and the teardown of the targets and the
// bind stack of every frame all come from these rows.
//
// A new full-screen pass: a target row (when it draws into a new target), a
// step row where it runs, a texture unit for what it reads (show.cpp) and its
// method. It reads what the step before it drew (Tumblecrew::input), so the
// pass after it reads the new one without an edit.
#pragma once

#include <GL/glew.h>

#include <array>
#include <cstddef>

// TARGET(enumerator, what it is). Built in this order at start-up, so a
// target over other targets' images comes after their owners.
#define DROVIK_SHOW_TARGETS(TARGET)                                                                              \
    /* the surfaces' colours ("colors") and view normals with gloss ("normals"), and the depth */              \
    TARGET(GBuffer, own(Full, rgba16(2), WithDepth))                                                           \
    /* what the geometry programs leave the material pass, in full precision: the material is worked out */    \
    /* from them as the model's own program would, and the feedback magnifies any rounding (model.fs) */       \
    TARGET(MaterialInputs, own(Full, formats(GL_RGBA32F, GL_RGBA32F, GL_R32F), NoDepth, Nearest))              \
    /* the model draws every material input against the geometry buffer's depth */                            \
    TARGET(Surface, over(MaterialInputs, {0, 1, 2}, GBuffer))                                                  \
    /* the background only its direction */                                                                   \
    TARGET(Backdrop, over(MaterialInputs, {0}, GBuffer))                                                       \
    /* the material pass writes the geometry buffer's colours and normals while it reads the inputs, */       \
    /* its depth only tested */                                                                                \
    TARGET(Material, over(GBuffer, {0, 1}, GBuffer))                                                           \
    TARGET(Ssao, own(Quarter, rgba16(1), NoDepth))                                                             \
    TARGET(Blur, own(Quarter, rgba16(1), NoDepth))                                                             \
    TARGET(Scene, own(Full, rgba16(1), WithDepth))                                                             \
    TARGET(Overlay, own(Full, rgba16(1), WithDepth))                                                           \
    /* a ping-pong pair: even frames draw into the first and read the second, odd frames the other way */      \
    TARGET(FeedbackEven, own(Full, rgba16(1), NoDepth).alternatingWith(FeedbackOdd))                           \
    TARGET(FeedbackOdd, own(Full, rgba16(1), NoDepth))

// STEP(enumerator, name, binding, target, fragment file of its program or
// nullptr, method). In drawing order.
#define DROVIK_FRAME_STEPS(STEP)                                                                                 \
    STEP(Spectrum, "spectrum", Unbound, NoTarget, nullptr, updateSpectrum)                                      \
    /* the model pass: the abstract model's geometry, the background's behind it (what each pixel shows, */    \
    /* nothing lit), the material of both once per pixel, the particles */                                     \
    STEP(Model, "model", Around, GBuffer, nullptr, renderModel)                                                 \
    STEP(Background, "background", Nested, Backdrop, nullptr, renderBackground)                                 \
    STEP(Material, "material", Nested, Material, "./data/shaders/material.fs", renderMaterial)                  \
    STEP(Particles, "particles", Nested, Material, nullptr, renderParticles)                                    \
    STEP(Ssao, "ssao", Chained, Ssao, "./data/shaders/ao.fs", renderSsao)                                       \
    STEP(Blur, "blur", Chained, Blur, "./data/shaders/b.fs", renderBlur)                                        \
    STEP(Shading, "shading", Chained, Scene, "./data/shaders/drdr.fs", renderShading)                           \
    STEP(Feedback, "feedback", Chained, FeedbackEven, "./data/shaders/feedback.fs", renderFeedback)             \
    STEP(Overlay, "overlay", Chained, Overlay, "./data/shaders/overlay.fs", renderOverlay)                      \
    STEP(Final, "final", Window, NoTarget, "./data/shaders/fxaa.fs", renderFinal)

namespace Drovik {

#define DROVIK_ENUMERATOR(enumerator, ...) enumerator,
enum class Target : unsigned char { DROVIK_SHOW_TARGETS(DROVIK_ENUMERATOR) Count };
// The steps of a frame, in drawing order. A probe (a profiler, a debugging
// view) hears each step begin and the frame end; the show renders the same
// with or without one.
enum class FrameStep : unsigned char { DROVIK_FRAME_STEPS(DROVIK_ENUMERATOR) Count };
#undef DROVIK_ENUMERATOR

constexpr std::size_t kTargetCount = static_cast<std::size_t>(Target::Count);
constexpr std::size_t kStepCount = static_cast<std::size_t>(FrameStep::Count);
// A step that draws into no target of the show.
constexpr Target NoTarget = Target::Count;

// ---- targets ---------------------------------------------------------------------

enum class Scale : unsigned char { Full, Quarter }; // the window's size, or a quarter of each side (truncated)
enum class Depth : unsigned char { NoDepth, WithDepth };
enum class Filter : unsigned char { Linear, Nearest };

struct TargetRow {
    Scale scale = Scale::Full;
    // A target of its own: its colour textures' formats and its depth texture.
    std::array<GLenum, 3> formats{};
    unsigned colourCount = 0;
    Depth depth = Depth::NoDepth;
    Filter filter = Filter::Linear;
    // Or a target over others' images: colours of one target, by slot, and
    // the depth of another (NoTarget: none).
    Target coloursOf = NoTarget;
    std::array<unsigned, 3> slots{};
    Target depthOf = NoTarget;
    // The other half of a ping-pong pair, or NoTarget.
    Target alternate = NoTarget;

    constexpr bool isOver() const { return coloursOf != NoTarget; }
    constexpr TargetRow alternatingWith(Target other) const
    {
        TargetRow row = *this;
        row.alternate = other;
        return row;
    }
};

struct Formats {
    std::array<GLenum, 3> formats{};
    unsigned count = 0;
};

constexpr Formats rgba16(unsigned count)
{
    return {{GL_RGBA16F, GL_RGBA16F, GL_RGBA16F}, count};
}

constexpr Formats formats(GLenum a, GLenum b, GLenum c)
{
    return {{a, b, c}, 3};
}

constexpr TargetRow own(Scale scale, Formats colours, Depth depth, Filter filter = Filter::Linear)
{
    TargetRow row;
    row.scale = scale;
    row.formats = colours.formats;
    row.colourCount = colours.count;
    row.depth = depth;
    row.filter = filter;
    return row;
}

template <std::size_t N>
constexpr TargetRow over(Target coloursOf, const unsigned (&slots)[N], Target depthOf = NoTarget)
{
    static_assert(N <= 3);
    TargetRow row;
    row.coloursOf = coloursOf;
    row.colourCount = N;
    for (std::size_t i = 0; i < N; ++i)
        row.slots[i] = slots[i];
    row.depthOf = depthOf;
    return row;
}

namespace targets {
using enum Target;
using enum Scale;
using enum Depth;
using enum Filter;
#define DROVIK_TARGET_ROW(enumerator, ...) __VA_ARGS__,
inline constexpr std::array<TargetRow, kTargetCount> kRows = {DROVIK_SHOW_TARGETS(DROVIK_TARGET_ROW)};
#undef DROVIK_TARGET_ROW
} // namespace targets

constexpr const TargetRow& targetRow(Target target)
{
    return targets::kRows[static_cast<std::size_t>(target)];
}

// ---- steps -----------------------------------------------------------------------

// How a step's target is bound:
// - Unbound: it draws into nothing (it runs before the chain is bound);
// - Around: bound around its draw and the nested steps after it;
// - Nested: run by the step before it, which binds its targets itself;
// - Chained: pushed on the FBO stack with every chained target when the frame
//   starts drawing, in the reverse order of use, and unbound after its draw,
//   which makes the next chained target current;
// - Window: the window's framebuffer, current once the chain is unbound.
enum class Binding : unsigned char { Unbound, Around, Nested, Chained, Window };

struct StepRow {
    FrameStep step;
    const char* name;
    Binding binding;
    Target target;
    const char* fragmentFile; // of its full-screen program; null when it has none
};

namespace steps {
using enum Target;
using enum Binding;
#define DROVIK_STEP_ROW(enumerator, name, binding, target, fragment, method)                                      \
    StepRow{FrameStep::enumerator, name, binding, target, fragment},
inline constexpr std::array<StepRow, kStepCount> kRows = {DROVIK_FRAME_STEPS(DROVIK_STEP_ROW)};
#undef DROVIK_STEP_ROW
} // namespace steps

constexpr const std::array<StepRow, kStepCount>& frameSteps()
{
    return steps::kRows;
}

constexpr const StepRow& stepRow(FrameStep step)
{
    return steps::kRows[static_cast<std::size_t>(step)];
}

// The name a probe or a benchmark reports a step by.
constexpr const char* stepName(FrameStep step)
{
    return stepRow(step).name;
}

// What the tables promise the frame: the rules below hold for every row.
consteval bool chainIsWellFormed()
{
    for (std::size_t i = 0; i < kTargetCount; ++i) {
        const TargetRow& row = targets::kRows[i];
        const auto before = [i](Target other) { return other == NoTarget || static_cast<std::size_t>(other) < i; };
        if (row.isOver() && (!before(row.coloursOf) || !before(row.depthOf)))
            return false; // built over a target not built yet
        if (row.isOver() && targetRow(row.coloursOf).isOver())
            return false;
        if (row.colourCount == 0 || row.colourCount > 3)
            return false;
    }
    bool nested = false;
    for (std::size_t i = 0; i < kStepCount; ++i) {
        const StepRow& row = steps::kRows[i];
        if (static_cast<std::size_t>(row.step) != i || row.name == nullptr)
            return false;
        const bool drawsIntoTarget = row.binding != Binding::Unbound && row.binding != Binding::Window;
        if (drawsIntoTarget != (row.target != NoTarget))
            return false;
        // A nested step follows the step it runs inside, or another nested one.
        if (row.binding == Binding::Nested && !nested && (i == 0 || steps::kRows[i - 1].binding != Binding::Around))
            return false;
        nested = row.binding == Binding::Around || (nested && row.binding == Binding::Nested);
        // The window comes last: nothing is bound after it.
        if (row.binding == Binding::Window && i + 1 != kStepCount)
            return false;
    }
    return true;
}
static_assert(chainIsWellFormed());

} // namespace Drovik
