// The show's wiring, seen from the GL: every uniform one frame hands the
// shaders, pass by pass, by name, type and order, and the track or value
// behind each, checked against the production's tables with every track at a
// value of its own (so two crossed tracks show); and every uniform the show
// sets is one its program really has (a name the program lacks is dropped by
// the GL without a word), with what the model shader makes of its clock.
#include "app/frame_at.h"
#include "app/window.h"
#include "engine/camera.h"
#include "engine/fbo.h"
#include "show/show.h"
#include "tests/show/show_data.h"
#include "tests/support/gl_spy.h"
#include "timeline/music.h"

#include <GL/glew.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/noise.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

using namespace Kovra::test;

namespace {

// ---- the production's tables ---------------------------------------------------

// How a uniform is set and declared; a sampler is set as an int (its unit).
enum class Type { Float, Int, Sampler, Vec2, Vec3, Mat4 };

enum class Matrix { Projection, Identity, ModelView, ModelViewProjection, BackgroundMvp, PreviousModelView };

// Where one component of a uniform's value comes from.
struct From {
    enum Kind { Track, Truncated, Rounded, Number, Time, Width, Height, Eye, Of } kind;
    const char* track = nullptr;
    double number = 0.0;
    Matrix matrix = Matrix::Identity;
};

From f(const char* track) { return {From::Track, track}; }
From t(const char* track) { return {From::Truncated, track}; }
From r(const char* track) { return {From::Rounded, track}; }
From n(double number) { return {From::Number, nullptr, number}; }
From eye(int axis) { return {From::Eye, nullptr, static_cast<double>(axis)}; }
From of(Matrix matrix) { return {From::Of, nullptr, 0.0, matrix}; }
const From kTime{From::Time};
const From kWidth{From::Width};
const From kHeight{From::Height};

struct Row {
    const char* uniform;
    Type type;
    std::vector<From> value;
};

struct Pass {
    const char* label;
    std::vector<Row> rows;
};

using enum Type;

// The frame in the order the uniforms are set: the particles' clock step, the
// model pass (the abstract model, then the background sphere behind it, then
// the material of both, then the particles), then the full-screen chain.
const std::vector<Pass>& frameTables()
{
    static const std::vector<Pass> passes = {
        {"particles, clock step", {{"iGlobalTime", Float, {kTime}}, {"V", Mat4, {of(Matrix::PreviousModelView)}}}},
        {"model shader",
         {{"MVP", Mat4, {of(Matrix::ModelViewProjection)}},
          {"MV", Mat4, {of(Matrix::ModelView)}},
          {"iGlobalTime", Float, {kTime}},
          {"ampliytude", Float, {n(2.0)}},
          {"fft", Sampler, {n(12)}},
          {"fftAmplitude", Float, {f("fftAmplitude")}},
          {"fftChannel", Float, {f("fftChannel")}},
          {"a1a", Float, {f("SSsta1a")}},
          {"b1a", Float, {f("SSstb1a")}},
          {"m1a", Float, {f("SSstm1a")}},
          {"n11a", Float, {f("SSstn11a")}},
          {"n21a", Float, {f("SSstn21a")}},
          {"n31a", Float, {f("SSstn31a")}},
          {"a2b", Float, {f("SSsta1b")}},
          {"b2b", Float, {f("SSstb1b")}},
          {"m2b", Float, {f("SSstm1b")}},
          {"n12b", Float, {f("SSstn12b")}},
          {"n22b", Float, {f("SSsta22b")}},
          {"n32b", Float, {f("SSsta32b")}},
          {"modelType", Int, {t("modeltype")}},
          {"glitcherShitser", Int, {r("glitch-box")}},
          {"boxScale", Vec3, {f("glitch-box-x"), f("glitch-box-y"), f("glitch-box-z")}},
          {"boxOffset", Vec3, {n(0.0), f("glitch-box-offset-y"), n(0.0)}}}},
        {"background sphere", {{"MVP", Mat4, {of(Matrix::BackgroundMvp)}}}},
        {"material.fs, the model's pixels",
         {{"surface", Sampler, {n(16)}},
          {"view", Sampler, {n(17)}},
          {"edges", Sampler, {n(18)}},
          {"env", Sampler, {n(2)}},
          {"MV", Mat4, {of(Matrix::ModelView)}},
          {"fftAmplitude", Float, {f("fftAmplitude")}}}},
        {"material.fs, the others", {{"surface", Sampler, {n(16)}}, {"env", Sampler, {n(2)}}}},
        {"particles",
         {{"iGlobalTime", Float, {kTime}},
          {"V", Mat4, {of(Matrix::PreviousModelView)}},
          {"particleTex", Sampler, {n(20)}},
          {"M", Mat4, {of(Matrix::Identity)}},
          {"V", Mat4, {of(Matrix::ModelView)}},
          {"P", Mat4, {of(Matrix::Projection)}}}},
        {"ao.fs",
         {{"colors", Sampler, {n(4)}},
          {"normals", Sampler, {n(5)}},
          {"dbuffer", Sampler, {n(6)}},
          {"rad", Float, {f("ssaoRad")}},
          {"rcRadius", Float, {f("rcRad")}},
          {"M", Mat4, {of(Matrix::Projection)}}}},
        {"b.fs", {{"inputtext", Sampler, {n(7)}}}},
        {"drdr.fs, the model's pixels",
         {{"colors", Sampler, {n(8)}},
          {"normals", Sampler, {n(9)}},
          {"ssao", Sampler, {n(10)}},
          {"depth", Sampler, {n(11)}},
          {"fftDebug", Sampler, {n(12)}},
          {"projection", Mat4, {of(Matrix::Projection)}},
          {"eyepos", Vec3, {eye(0), eye(1), eye(2)}},
          {"lightpos", Vec3, {f("lightAx"), f("lightAy"), f("lightAz")}},
          {"lightIntensity", Float, {f("lightAi")}}}},
        {"drdr.fs, the others", {{"colors", Sampler, {n(8)}}, {"fftDebug", Sampler, {n(12)}}}},
        {"feedback.fs",
         {{"currentScene", Sampler, {n(26)}},
          {"previousFrame", Sampler, {n(27)}},
          {"depthMap", Sampler, {n(11)}},
          {"w", Float, {kWidth}},
          {"h", Float, {kHeight}},
          {"fba", Float, {f("feedback-amount")}},
          {"wet", Float, {f("feedback-wet")}},
          {"dry", Float, {f("feedback-dry")}},
          {"zoom", Float, {f("feedback-zoom")}},
          {"na", Float, {f("feedback-noiseamount")}},
          {"nf", Float, {f("feedback-noisefreq")}},
          {"blender", Float, {f("feedback-regularization")}},
          {"smudgeamount", Float, {f("feedback-smudging")}},
          {"smudgestep", Float, {f("feedback-smudgestep")}},
          {"macroSize", Float, {f("feedback-macrosize")}},
          {"time", Float, {kTime}},
          {"renderTime", Int, {n(1)}}}}, // every frame here is longer than the tick
        {"overlay.fs",
         {{"overlaygfx", Sampler, {n(14)}},
          {"overlayVisibility", Float, {f("overlay-layer-visibility")}},
          {"res", Vec2, {kWidth, kHeight}},
          {"stetson", Float, {n(0.0)}},
          {"brightness", Float, {f("Post-brightness")}},
          {"hueshift", Float, {f("Post-hueshift")}},
          {"saturation", Float, {f("Post-saturation")}},
          {"inputtex", Sampler, {n(13)}},
          {"iTime", Float, {kTime}}}},
        {"fxaa.fs",
         {{"inputtex", Sampler, {n(15)}},
          {"syncAmplitude", Float, {f("dist-amplitude")}},
          {"syncHeight", Float, {f("dist-height")}},
          {"syncSeed", Float, {f("dist-seed")}},
          {"resolution", Vec2, {kWidth, kHeight}}}},
    };
    return passes;
}

// Every track the show opens, each driven to a value no other track has, with
// a fraction that truncation and rounding tell apart (1000.75 truncates to
// 1000 and rounds to 1001). The switches then give the look-at camera, lines
// for both draws and the particles on.
std::map<std::string, double> driveEveryTrack()
{
    std::map<std::string, double> values;
    for (std::size_t i = 0; i < Drovik::kTracks.size(); ++i) {
        const double value = 1000.0 + 8.0 * static_cast<double>(i) + 0.75;
        values[Drovik::kTracks[i].name] = value;
        setTrack(Drovik::kTracks[i].name, static_cast<float>(value));
    }
    return values;
}

// ---- what the GL saw -----------------------------------------------------------

struct UniformSet {
    GLuint program;
    GLint location;
    Type call; // Int for glUniform1i, whatever the declaration
    std::vector<double> values;
    bool oneUntransposed = true; // matrices: count 1, not transposed
};

// Every uniform set while it lives, with the program current at the time.
class UniformRecorder {
public:
    UniformRecorder()
    {
        GLint current = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        program = static_cast<GLuint>(current);
    }
    const std::vector<UniformSet>& sets() const { return recorded; }

private:
    void add(GLint location, Type call, std::vector<double> values, bool oneUntransposed = true)
    {
        recorded.push_back({program, location, call, std::move(values), oneUntransposed});
    }

    GLuint program = 0;
    std::vector<UniformSet> recorded;
    GlSpy<__glewUseProgram> use{[this](GLuint used) { program = used; }};
    GlSpy<__glewUniform1f> float1{[this](GLint at, GLfloat x) { add(at, Float, {x}); }};
    GlSpy<__glewUniform1i> int1{[this](GLint at, GLint x) { add(at, Int, {static_cast<double>(x)}); }};
    GlSpy<__glewUniform2f> float2{[this](GLint at, GLfloat x, GLfloat y) { add(at, Vec2, {x, y}); }};
    GlSpy<__glewUniform3f> float3{[this](GLint at, GLfloat x, GLfloat y, GLfloat z) { add(at, Vec3, {x, y, z}); }};
    GlSpy<__glewUniformMatrix4fv> matrix{[this](GLint at, GLsizei count, GLboolean transpose, const GLfloat* m) {
        add(at, Mat4, std::vector<double>(m, m + 16), count == 1 && transpose == GL_FALSE);
    }};
};

struct Declared {
    std::string name;
    GLenum type = 0;
};

// The active uniforms of a program by location, as the GL reports them.
std::map<GLint, Declared> activeUniforms(GLuint program)
{
    std::map<GLint, Declared> byLocation;
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char name[256] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, static_cast<GLuint>(i), sizeof(name), &length, &size, &type, name);
        byLocation[glGetUniformLocation(program, name)] = {name, type};
    }
    return byLocation;
}

GLenum declaredType(Type type)
{
    switch (type) {
    case Float:
        return GL_FLOAT;
    case Int:
        return GL_INT;
    case Sampler:
        return GL_SAMPLER_2D;
    case Vec2:
        return GL_FLOAT_VEC2;
    case Vec3:
        return GL_FLOAT_VEC3;
    case Mat4:
        return GL_FLOAT_MAT4;
    }
    return 0;
}

Type setterOf(Type type)
{
    return type == Sampler ? Int : type;
}

// ---- the expected values ---------------------------------------------------------

// What the frame should have computed, from the tracks and the camera.
struct Expectation {
    std::map<std::string, double> tracks;
    double elapsed = 0.0;         // the show's clock during the recorded frame
    double previousElapsed = 0.0; // during the frame before
    float width = 0.0f, height = 0.0f;

    // The camera-noise rotation at a clock, degrees to radians with 3.1414 / 180.
    glm::mat4 noiseRotation(double clock) const
    {
        const float toRadians = 0.017452221f;
        const float time = static_cast<float>(clock) * track("camera-noise-velocity");
        const glm::mat4 identity(1.0f);
        const float z = glm::simplex(glm::vec2(1.0f, time)) * track("camera-noise-z") * toRadians;
        const float y = glm::simplex(glm::vec2(time, 1.0f)) * track("camera-noise-y") * toRadians;
        const float x = glm::simplex(glm::vec2(time + 0.4f, 5.0f)) * track("camera-noise-x") * toRadians;
        return glm::rotate(identity, x, glm::vec3(1, 0, 0)) * glm::rotate(identity, y, glm::vec3(0, 1, 0)) *
               glm::rotate(identity, z, glm::vec3(0, 0, 1));
    }
    // "cameraMode" rounds to neither 0 nor 2 here: the look-at view, disturbed by the noise.
    glm::mat4 modelView(double clock) const
    {
        return Kovra::Camera::instance().lookAtView(glm::vec3(0.0f)) * noiseRotation(clock);
    }
    glm::mat4 matrix(Matrix which) const
    {
        const glm::mat4 projection = Kovra::Camera::instance().projection();
        const glm::mat4 scaling = glm::scale(glm::mat4(1.0f), glm::vec3(10.0f));
        const glm::mat4 translation =
            glm::translate(glm::mat4(1.0f), glm::vec3(track("sbox-x"), track("sbox-y"), track("sbox-z")));
        switch (which) {
        case Matrix::Projection:
            return projection;
        case Matrix::Identity:
            return glm::mat4(1.0f);
        case Matrix::ModelView:
            return modelView(elapsed);
        case Matrix::ModelViewProjection:
            return projection * modelView(elapsed);
        case Matrix::BackgroundMvp:
            return (projection * (modelView(elapsed) * scaling)) * translation;
        case Matrix::PreviousModelView:
            return modelView(previousElapsed);
        }
        return glm::mat4(0.0f);
    }
    float track(const char* name) const { return static_cast<float>(tracks.at(name)); }

    // The component values of a row (16 for a matrix).
    std::vector<double> values(const Row& row) const
    {
        std::vector<double> out;
        for (const From& from : row.value) {
            switch (from.kind) {
            case From::Track:
                out.push_back(track(from.track));
                break;
            case From::Truncated:
                out.push_back(std::trunc(tracks.at(from.track)));
                break;
            case From::Rounded:
                out.push_back(std::round(tracks.at(from.track)));
                break;
            case From::Number:
                out.push_back(from.number);
                break;
            case From::Time:
                out.push_back(static_cast<float>(elapsed));
                break;
            case From::Width:
                out.push_back(width);
                break;
            case From::Height:
                out.push_back(height);
                break;
            case From::Eye:
                out.push_back(Kovra::Camera::instance().eyePosition()[static_cast<int>(from.number)]);
                break;
            case From::Of: {
                const glm::mat4 m = matrix(from.matrix);
                for (int column = 0; column < 4; ++column)
                    for (int line = 0; line < 4; ++line)
                        out.push_back(m[column][line]);
                break;
            }
            }
        }
        return out;
    }

    // The track whose value this is, in any of its readings, to name a crossed wire.
    std::string trackWithValue(double value) const
    {
        for (const auto& [name, driven] : tracks)
            if (value == static_cast<float>(driven) || value == std::trunc(driven) || value == std::round(driven))
                return name;
        return "no track";
    }
};

bool close(double got, double expected)
{
    return std::abs(got - expected) <= 1e-4 * std::max(1.0, std::abs(expected));
}

std::string describe(const std::vector<double>& values)
{
    std::ostringstream out;
    for (std::size_t i = 0; i < values.size(); ++i)
        out << (i == 0 ? "" : ", ") << values[i];
    return "(" + out.str() + ")";
}

// A fresh show in a data folder of its own, on the caller-set music clock.
class ShowWiringTest : public testing::Test {
protected:
    DataFolder data;
    WorkingDir directory{data.root()};
    ShowWiringTest() { Kovra::Music::instance().startCallerClock(261.0); }
};

} // namespace

TEST_F(ShowWiringTest, EachPassGetsItsUniformsInOrderFedByTheirOwnTracks)
{
    Drovik::Tumblecrew show;
    setDemoTracks();
    Expectation expected;
    expected.tracks = driveEveryTrack();
    // The mosh, the one feedback type that reads the macro blocks' size (a
    // value no type has would take the echo's program, which does not).
    expected.tracks["feedback-type"] = 3.75;
    setTrack("feedback-type", 3.75f);
    expected.width = static_cast<float>(Kovra::Window::instance().width());
    expected.height = static_cast<float>(Kovra::Window::instance().height());
    expected.previousElapsed = 0.25;
    expected.elapsed = 0.5;

    Kovra::drawFrameAt(show, 2.0, 0.25);
    std::vector<UniformSet> sets;
    {
        UniformRecorder recorder;
        Kovra::drawFrameAt(show, 2.0, 0.25);
        sets = recorder.sets();
    }

    // Split the frame where the program changes.
    std::vector<std::vector<UniformSet>> segments;
    for (const UniformSet& set : sets) {
        if (segments.empty() || segments.back().front().program != set.program)
            segments.emplace_back();
        segments.back().push_back(set);
    }
    const std::vector<Pass>& passes = frameTables();
    ASSERT_EQ(segments.size(), passes.size()) << "programs used in turn during the frame";
    // The particle shader is the one program used twice; every pass has its own.
    EXPECT_EQ(segments[0].front().program, segments[5].front().program);
    std::set<GLuint> programs;
    for (const std::vector<UniformSet>& segment : segments)
        programs.insert(segment.front().program);
    EXPECT_EQ(programs.size(), passes.size() - 1);

    for (std::size_t p = 0; p < passes.size(); ++p) {
        const Pass& pass = passes[p];
        const std::vector<UniformSet>& got = segments[p];
        const std::map<GLint, Declared> declared = activeUniforms(got.front().program);
        std::vector<std::string> names;
        for (const UniformSet& set : got)
            names.push_back(declared.count(set.location) ? declared.at(set.location).name : "(inactive)");
        std::vector<std::string> expectedNames;
        for (const Row& row : pass.rows)
            expectedNames.push_back(row.uniform);
        ASSERT_EQ(names, expectedNames) << pass.label << ": uniforms in the order they are set";

        for (std::size_t i = 0; i < pass.rows.size(); ++i) {
            const Row& row = pass.rows[i];
            const UniformSet& set = got[i];
            const std::string where = std::string(pass.label) + " \"" + row.uniform + "\"";
            EXPECT_EQ(set.call, setterOf(row.type)) << where << ": set with another setter";
            EXPECT_EQ(declared.at(set.location).type, declaredType(row.type)) << where << ": declared as another type";
            EXPECT_TRUE(set.oneUntransposed) << where << ": one matrix, not transposed";
            const std::vector<double> want = expected.values(row);
            ASSERT_EQ(set.values.size(), want.size()) << where;
            bool same = true;
            for (std::size_t c = 0; c < want.size(); ++c)
                same = same && close(set.values[c], want[c]);
            if (row.type == Mat4) {
                EXPECT_TRUE(same) << where << ": got " << describe(set.values) << ", expected " << describe(want);
                continue;
            }
            std::string feeders;
            for (double value : set.values)
                feeders += " " + expected.trackWithValue(value);
            EXPECT_TRUE(same) << where << ": got " << describe(set.values) << " (the value of" << feeders
                              << "), expected " << describe(want);
        }
    }
}

TEST_F(ShowWiringTest, EveryUniformTheShowSetsIsActiveInItsProgram)
{
    // Each name is looked up in the GL once per program, the first time it is
    // set: a new show and its first frame, particles on, see every name.
    GlSpy<__glewGetUniformLocation> lookups;
    Drovik::Tumblecrew show;
    setDemoTracks();
    setTrack("show-particles", 1.0f);
    Kovra::drawFrameAt(show, 2.0, 1.0 / 60.0);

    std::map<GLuint, std::vector<std::string>> byProgram;
    for (const auto& [program, name] : lookups.calls())
        byProgram[program].push_back(name);
    ASSERT_GE(byProgram.size(), 10u) << "the model, background, particle and seven full-screen programs";
    // A program built per mode may leave out what its mode does not use: a
    // name counts when one program of its set has it.
    const std::vector<const Kovra::Shader*> perMode = {&show.modelProgram(), &show.materialProgram(),
                                                       &show.passProgram(Drovik::FrameStep::Shading),
                                                       &show.passProgram(Drovik::FrameStep::Feedback),
                                                       &show.passProgram(Drovik::FrameStep::Overlay),
                                                       &show.passProgram(Drovik::FrameStep::Final)};
    const auto setOf = [&perMode](GLuint program) {
        for (const Kovra::Shader* shader : perMode) {
            std::vector<GLuint> programs;
            for (std::size_t i = 0; i < shader->variantCount(); ++i)
                programs.push_back(shader->variantProgram(i));
            if (std::find(programs.begin(), programs.end(), program) != programs.end())
                return programs;
        }
        return std::vector<GLuint>{program};
    };
    for (const auto& [program, names] : byProgram) {
        std::string all;
        for (const std::string& name : names)
            all += " " + name;
        const std::vector<GLuint> programs = setOf(program);
        for (const std::string& name : names)
            EXPECT_TRUE(std::any_of(programs.begin(), programs.end(), [&name](GLuint each) {
                return glGetUniformLocation(each, name.c_str()) != -1;
            })) << "\"" << name << "\" is not active in the programs of" << all;
    }
}

TEST_F(ShowWiringTest, TheModelsReliefDriftsWithTheShowsClockAndComesRoundEachMinute)
{
    // Only the show's clock moves between these frames: no camera noise, no
    // particles, no spectrum swell; the relief alone follows the clock.
    Drovik::Tumblecrew show;
    setDemoTracks();
    for (const char* still : {"camera-noise-x", "camera-noise-y", "camera-noise-z", "show-particles", "fftAmplitude"})
        setTrack(still, 0.0f);
    const auto surface = [&show] {
        return std::pair{readDepth(show.geometryBuffer()), readColour(show.geometryBuffer(), 1)};
    };

    Kovra::drawFrameAt(show, 4.0, 0.0); // the clock at 0 s
    const auto start = surface();
    Kovra::drawFrameAt(show, 4.0, 15.0); // 15 s: a quarter of the way round
    const auto quarter = surface();
    Kovra::drawFrameAt(show, 4.0, 45.0); // 60 s: one whole tile on
    const auto minute = surface();

    std::size_t moved = 0;
    for (std::size_t i = 0; i < start.first.size(); ++i)
        moved += start.first[i] != quarter.first[i] ? 1 : 0;
    EXPECT_GT(moved, start.first.size() / 50) << "the surface did not move with the clock";
    EXPECT_EQ(minute.first, start.first) << "after a minute the relief is back where it started";
    EXPECT_EQ(minute.second, start.second);
}

namespace {

// What was current when each step of a frame began.
class StepRecorder final : public Drovik::FrameProbe {
public:
    struct Begun {
        std::string step;
        GLint framebuffer;
        GLint width;
        GLint height;
    };
    void stepBegins(Drovik::FrameStep step) override
    {
        GLint framebuffer = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        begun.push_back({Drovik::stepName(step), framebuffer, viewport[2], viewport[3]});
    }
    void frameEnds() override { ++frames; }
    std::vector<Begun> begun;
    int frames = 0;
};

} // namespace

TEST_F(ShowWiringTest, EachPassOfTheChainBeginsOnItsOwnTargetAndTheFeedbackPairAlternates)
{
    Drovik::Tumblecrew show;
    setDemoTracks();
    StepRecorder recorder;
    show.setFrameProbe(&recorder);
    const GLint width = Kovra::Window::instance().width();
    const GLint height = Kovra::Window::instance().height();
    const auto id = [](const Kovra::Fbo& fbo) { return static_cast<GLint>(fbo.id()); };

    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame == 0 ? "even frame" : "odd frame");
        ASSERT_EQ(show.framesRendered() % 2, frame);
        recorder.begun.clear();
        Kovra::drawFrameAt(show, 2.0, 0.25);
        EXPECT_EQ(recorder.frames, frame + 1);

        // Before the model pass the whole chain is on the stack, its first
        // target on top; each later pass finds its own target current, with
        // its size, once the one before it is unbound.
        const std::vector<std::tuple<const char*, GLint, GLint, GLint>> expected = {
            {"spectrum", 0, width, height},
            {"model", id(show.ssaoTarget()), width / 4, height / 4},
            {"background", id(show.target(Drovik::Target::Surface)), width, height},
            {"material", id(show.geometryBuffer()), width, height},
            {"particles", id(show.target(Drovik::Target::Material)), width, height},
            {"ssao", id(show.ssaoTarget()), width / 4, height / 4},
            {"blur", id(show.blurTarget()), width / 4, height / 4},
            {"shading", id(show.sceneTarget()), width, height},
            {"feedback", id(show.feedbackTarget(static_cast<unsigned>(frame))), width, height},
            {"overlay", id(show.overlayTarget()), width, height},
            {"final", 0, width, height},
        };
        ASSERT_EQ(recorder.begun.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const auto& [name, framebuffer, w, h] = expected[i];
            const StepRecorder::Begun& got = recorder.begun[i];
            EXPECT_EQ(got.step, name) << "step " << i;
            EXPECT_EQ(got.framebuffer, framebuffer) << name << ": the framebuffer current as it begins";
            EXPECT_EQ(got.width, w) << name;
            EXPECT_EQ(got.height, h) << name;
        }
    }
    EXPECT_TRUE(Kovra::FboStack::instance().empty());
    show.setFrameProbe(nullptr);
}

TEST_F(ShowWiringTest, EachPassDrawsWithTheProgramOfTheModesItsTracksSelect)
{
    // The mode tracks at whole values, fractions, values no mode has, and the
    // smudge with and without a tick; each pass must draw with the program
    // built for the mode the shader gives that value.
    struct Case {
        float modelType, spectrumView, feedbackType, smudging, visibility, distortion;
        double dt; // 0.25: a tick; 0.001: none
        GLint model, view, type, smudge, image, distorted;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.25, 0, 0, 0, 0, 0, 0},
        {1.0f, 1.0f, 1.0f, 0.5f, 1.0f, 0.3f, 0.25, 1, 1, 1, 1, 1, 1},
        {2.9f, 2.0f, 2.0f, 0.5f, -0.5f, -0.2f, 0.25, 2, 2, 2, 1, 1, 1},
        {3.0f, 3.0f, 4.0f, 0.0f, 0.0009f, 0.0f, 0.25, 3, 1, 4, 0, 0, 0},
        {7.0f, -1.0f, 3.0f, 0.25f, 0.002f, 1.0f, 0.001, 0, 1, 3, 0, 1, 1},
        {-0.5f, 2.5f, 6.0f, -0.5f, -0.0005f, 0.0f, 0.25, 0, 2, 0, 0, 0, 0},
    };
    Drovik::Tumblecrew show;
    setDemoTracks();
    setTrack("show-particles", 1.0f);
    Kovra::drawFrameAt(show, 2.0, 0.25);
    for (const Case& c : cases) {
        SCOPED_TRACE("model type " + std::to_string(c.modelType) + ", feedback type " +
                     std::to_string(c.feedbackType));
        setTrack("modeltype", c.modelType);
        setTrack("spectraaliDebuggeri", c.spectrumView);
        setTrack("feedback-type", c.feedbackType);
        setTrack("feedback-smudging", c.smudging);
        setTrack("overlay-layer-visibility", c.visibility);
        setTrack("dist-amplitude", c.distortion);
        std::vector<UniformSet> sets;
        {
            UniformRecorder recorder;
            Kovra::drawFrameAt(show, 2.0, c.dt);
            sets = recorder.sets();
        }
        // The programs each pass drew with: those of its variants that took uniforms.
        const auto drawnWith = [&sets](const Kovra::Shader& pass) {
            std::set<GLuint> variants, used;
            for (std::size_t i = 0; i < pass.variantCount(); ++i)
                variants.insert(pass.variantProgram(i));
            for (const UniformSet& set : sets)
                if (variants.count(set.program) != 0)
                    used.insert(set.program);
            return used;
        };
        using Drovik::FrameStep;
        const auto programs = [&show](FrameStep step, std::vector<std::vector<GLint>> modes) {
            std::set<GLuint> chosen;
            for (const std::vector<GLint>& values : modes)
                chosen.insert(show.passProgram(step).programFor(values));
            return chosen;
        };
        EXPECT_EQ(drawnWith(show.modelProgram()), (std::set{show.modelProgram().programFor(std::vector{c.model})}))
            << "model";
        // The material draws the model's pixels and the others apart.
        EXPECT_EQ(drawnWith(show.materialProgram()), programs(FrameStep::Material, {{c.model, 1}, {c.model, 0}}))
            << "material";
        EXPECT_EQ(drawnWith(show.passProgram(FrameStep::Shading)),
                  programs(FrameStep::Shading, {{c.view, 1}, {c.view, 0}}))
            << "shading";
        EXPECT_EQ(drawnWith(show.passProgram(FrameStep::Feedback)),
                  programs(FrameStep::Feedback, {{c.type, c.smudge}}))
            << "feedback";
        EXPECT_EQ(drawnWith(show.passProgram(FrameStep::Overlay)), programs(FrameStep::Overlay, {{c.image}}))
            << "overlay";
        EXPECT_EQ(drawnWith(show.passProgram(FrameStep::Final)), programs(FrameStep::Final, {{c.distorted}}))
            << "final";
    }
}

TEST_F(ShowWiringTest, EveryModeIsBuiltAtStartUpAndNothingIsCompiledDuringFrames)
{
    Drovik::Tumblecrew show;
    setDemoTracks();
    setTrack("show-particles", 1.0f);
    Kovra::drawFrameAt(show, 2.0, 0.25);
    GlSpy<__glewCompileShader> compiles;
    GlSpy<__glewLinkProgram> links;
    GlSpy<__glewCreateProgram> programs;
    // Every value of every mode track, and the smudge with and without a tick.
    for (int mode = 0; mode < 5; ++mode) {
        setTrack("modeltype", static_cast<float>(mode));
        setTrack("spectraaliDebuggeri", static_cast<float>(mode % 3));
        setTrack("feedback-type", static_cast<float>(mode));
        setTrack("overlay-layer-visibility", mode % 2 == 0 ? 0.0f : 1.0f);
        setTrack("dist-amplitude", mode % 2 == 0 ? 0.0f : 0.5f);
        for (const float smudging : {0.0f, 0.5f}) {
            setTrack("feedback-smudging", smudging);
            Kovra::drawFrameAt(show, 2.0, 0.25);
            Kovra::drawFrameAt(show, 2.0, 0.001);
        }
    }
    EXPECT_EQ(compiles.count(), 0u);
    EXPECT_EQ(links.count(), 0u);
    EXPECT_EQ(programs.count(), 0u);
}
