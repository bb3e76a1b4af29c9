// Framebuffers and their stack against the real context: after every bind and
// unbind, GL itself is asked which framebuffer is current and what the viewport is.
#include "app/window.h"
#include "engine/core/exceptions.h"
#include "engine/fbo.h"
#include "tests/support/capture_stdout.h"
#include "tests/support/gl_spy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using Kovra::Fbo;
using Kovra::FboStack;
using Kovra::Kexception;
using Kovra::Texture;
using Kovra::test::GlSpy;
using Kovra::test::StdoutCapture;
using testing::ElementsAre;

namespace {

// A framebuffer name together with its viewport, so one EXPECT_EQ checks both: a bind that
// switches the framebuffer but leaves the old viewport fails the comparison.
struct Target {
    GLuint framebuffer;
    std::array<GLint, 4> viewport;
    bool operator==(const Target&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Target. Without it a failed comparison would print raw bytes.
void PrintTo(const Target& t, std::ostream* os)
{
    *os << "framebuffer " << t.framebuffer << " viewport " << t.viewport[0] << "," << t.viewport[1] << " "
        << t.viewport[2] << "x" << t.viewport[3];
}

// What GL says is current.
Target current()
{
    Target t{};
    GLint name = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &name);
    t.framebuffer = static_cast<GLuint>(name);
    // GL writes four integers here: x, y, width and height. The array must hold all four.
    glGetIntegerv(GL_VIEWPORT, t.viewport.data());
    return t;
}

// What current() must return while the target is bound. For Fbo(64, 32) that is its own id and the
// viewport 0,0 64x32.
Target of(const Fbo& fbo)
{
    return {fbo.id(), {0, 0, fbo.width(), fbo.height()}};
}

// What current() must return once the stack is empty: framebuffer 0, which is GL's name for the
// default one, with a viewport as large as the window is at the time of the call.
Target window()
{
    return {0, {0, 0, Kovra::Window::instance().width(), Kovra::Window::instance().height()}};
}

// Runs the action and turns its Kexception into text, so that a test can compare the message. An
// action that throws nothing gives a fixed text that matches no expected message. Exceptions of
// other types pass through and fail the test.
template <typename Action>
std::string thrownMessage(Action action)
{
    try {
        action();
    } catch (const Kexception& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

// Reads a property of mipmap level 0. GL answers only for the texture bound to the active unit, so
// the texture is bound with raw GL calls and the previous binding is put back. The checks on
// Texture::bound() depend on this leaving no trace.
GLint textureLevel(const Texture* texture, GLenum name)
{
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture->id());
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, name, &value);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return value;
}

// The same bind, ask and restore as textureLevel(), for properties of the whole texture such as
// filters and wrapping.
GLint textureParameter(const Texture* texture, GLenum name)
{
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture->id());
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return value;
}

class FboTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The expectations on stack size and on window() hold only from an empty stack. A fatal
        // failure here skips the test body.
        ASSERT_TRUE(FboStack::instance().empty());
        // The texture helpers read and change the binding of the active unit, so each test starts
        // from the same one.
        glActiveTexture(GL_TEXTURE0);
    }
    // A failed test must not leave its targets on the stack for the next one.
    void TearDown() override
    {
        // unbind() accepts only the target on top, so the loop asks the top one each time. Each
        // call takes one entry off, which ends the loop.
        while (!FboStack::instance().empty())
            FboStack::instance().top()->unbind();
    }
};

} // namespace

TEST_F(FboTest, UnbindMakesTheTargetBelowCurrentWithItsViewport)
{
    // The two sizes differ, so a viewport left over from the other target cannot pass for the
    // right one.
    Fbo a(64, 32);
    Fbo b(16, 8);
    a.bind();
    EXPECT_EQ(current(), of(a));
    b.bind();
    EXPECT_EQ(current(), of(b));
    b.unbind();
    EXPECT_EQ(current(), of(a));
    EXPECT_EQ(FboStack::instance().top(), &a);
    a.unbind();
    EXPECT_EQ(current(), window());
    EXPECT_TRUE(FboStack::instance().empty());
}

TEST_F(FboTest, AnEmptyStackGivesTheDefaultFramebufferTheSizeRecordedForIt)
{
    // Not the window's size: the stack knows only the record.
    Kovra::DefaultFramebuffer& screen = Kovra::DefaultFramebuffer::instance();
    // The record belongs to an instance shared with the other tests, so its size is saved here and
    // put back below.
    const int32_t width = screen.width(), height = screen.height();
    screen.setSize(300, 200);
    Fbo a(64, 32);
    a.bind();
    a.unbind();
    // Both results are taken while the record says 300x200 and compared after it is restored. The
    // stack can become empty through unbind() or unwind(), and both have to apply the recorded
    // size.
    const Target afterUnbind = current();
    a.bind();
    FboStack::instance().unwind();
    const Target afterUnwind = current();
    screen.setSize(width, height);
    const Target recorded{0, {0, 0, 300, 200}};
    EXPECT_EQ(afterUnbind, recorded);
    EXPECT_EQ(afterUnwind, recorded);
}

TEST_F(FboTest, TheSameTargetMayStandTwice)
{
    Fbo a(20, 10);
    a.bind();
    a.bind();
    // Takes off one of the two entries. The other is still there, so the same target stays
    // current.
    a.unbind();
    EXPECT_EQ(current(), of(a));
    a.unbind();
    EXPECT_EQ(current(), window());
}

TEST_F(FboTest, RebindLeavesTheStackAlone)
{
    Fbo a(20, 10);
    Fbo b(30, 40);
    a.bind();
    // Makes b current in GL without pushing it. The top entry is still a, which is why a.unbind()
    // below is legal although b was the one current.
    b.rebind();
    EXPECT_EQ(current(), of(b));
    EXPECT_EQ(FboStack::instance().size(), 1u);
    EXPECT_EQ(FboStack::instance().top(), &a);
    a.unbind();
}

TEST_F(FboTest, MisusedStackThrowsAndChangesNothing)
{
    Fbo a(64, 32);
    Fbo b(16, 8);
    // An empty stack has its own message, different from the one for unbinding a target that is
    // not on top.
    EXPECT_EQ(thrownMessage([&] { a.unbind(); }), "FBO stack is already empty!");
    EXPECT_EQ(thrownMessage([&] { a.checkBound(); }), "Fbo not bounded. Something HAS went wrong.");

    a.bind();
    // Here b was never pushed and a is on top. The refusal must come before GL or the stack is
    // touched, which the next two checks confirm.
    EXPECT_EQ(thrownMessage([&] { b.unbind(); }), "Failed to unbind an FBO.");
    EXPECT_EQ(current(), of(a));
    EXPECT_EQ(FboStack::instance().size(), 1u);
    EXPECT_EQ(thrownMessage([&] { b.checkBound(); }), "Fbo not bounded. Something HAS went wrong.");
    // Attaching needs the target to be bound. Otherwise the texture would go to whichever
    // framebuffer is current, here a.
    EXPECT_EQ(thrownMessage([&] { b.addColourTexture(std::make_unique<Texture>(GL_TEXTURE_2D)); }),
              "Fbo not bounded. Something HAS went wrong.");
    EXPECT_NO_THROW(a.checkBound());
    a.unbind();
}

TEST_F(FboTest, UnwindLeavesTheStackAsAFinishedFrameDoes)
{
    // A pass that threw with its chain pushed, the same target twice among them.
    Fbo a(64, 32);
    Fbo b(16, 8);
    // Three entries from two targets: a, b, a. Removing each target only once would leave an entry
    // behind.
    a.bind();
    b.bind();
    a.bind();
    FboStack::instance().unwind();
    EXPECT_TRUE(FboStack::instance().empty());
    EXPECT_EQ(current(), window());
    FboStack::instance().unwind(); // nothing left: nothing happens
    EXPECT_EQ(current(), window());
    // The targets are usable again for the next frame.
    b.bind();
    EXPECT_EQ(current(), of(b));
    b.unbind();
    EXPECT_EQ(current(), window());
}

TEST_F(FboTest, CreateBuildsTheAttachmentsAskedFor)
{
    // One call of Fbo::create. An empty format list selects the overload that takes a number of
    // colours, a filled one the overload that takes the formats.
    struct Case {
        unsigned colours;
        bool depth;
        bool nearest;
        std::vector<GLenum> formats; // none: the half-float default, colours of it
    };
    // The cases cover both overloads, both filters, and targets with and without depth, including
    // one with depth and no colour at all. The case with three formats uses a different one for
    // each slot, so a mixed-up order shows.
    const Case cases[] = {{2, true, false, {}},
                          {1, false, true, {}},
                          {3, false, false, {}},
                          {0, true, true, {}},
                          {3, false, true, {GL_RGBA32F, GL_R32F, GL_RGBA16F}},
                          {1, true, false, {GL_RG32F}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.colours << " colours, depth " << c.depth << ", nearest " << c.nearest
                                        << ", formats given " << c.formats.size());
        const std::unique_ptr<Fbo> fbo = c.formats.empty()
                                             ? Fbo::create(c.colours, 97, 55, c.depth, c.nearest)
                                             : Fbo::create(c.formats, 97, 55, c.depth, c.nearest);
        // Building attaches textures, which needs the new framebuffer bound. None of that may
        // remain after create() returns.
        EXPECT_EQ(current(), window());
        EXPECT_TRUE(FboStack::instance().empty());
        // Fatal on a mismatch, because the loops below index the colour textures up to this count.
        ASSERT_EQ(fbo->colourCount(), c.colours);

        const GLint filter = c.nearest ? GL_NEAREST : GL_LINEAR;
        for (unsigned i = 0; i < c.colours; ++i) {
            const Texture* colour = fbo->colourTexture(i);
            EXPECT_EQ(textureLevel(colour, GL_TEXTURE_WIDTH), 97);
            EXPECT_EQ(textureLevel(colour, GL_TEXTURE_HEIGHT), 55);
            // Without a list each slot is GL_RGBA16F. With one, slot i takes entry i, so in the
            // fifth case slot 1 must be GL_R32F.
            EXPECT_EQ(textureLevel(colour, GL_TEXTURE_INTERNAL_FORMAT),
                      static_cast<GLint>(c.formats.empty() ? GL_RGBA16F : c.formats[i]));
            EXPECT_EQ(textureParameter(colour, GL_TEXTURE_MAG_FILTER), filter);
            EXPECT_EQ(textureParameter(colour, GL_TEXTURE_MIN_FILTER), filter);
        }
        if (c.depth) {
            const Texture* depth = fbo->depthTexture();
            ASSERT_NE(depth, nullptr);
            EXPECT_EQ(textureLevel(depth, GL_TEXTURE_WIDTH), 97);
            EXPECT_EQ(textureLevel(depth, GL_TEXTURE_INTERNAL_FORMAT), GL_DEPTH_COMPONENT24);
            // Depth is sampled with GL_NEAREST whatever filter was asked for: the first case has
            // linear colours and still expects nearest here.
            EXPECT_EQ(textureParameter(depth, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
            EXPECT_EQ(textureParameter(depth, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
            // A target with depth ends with no texture bound, while one without leaves its last
            // colour texture bound, slot 2 for three colours. The cases without depth all have at
            // least one colour, so the subtraction below cannot wrap around.
            EXPECT_EQ(Texture::bound(), nullptr);
        } else {
            EXPECT_EQ(fbo->depthTexture(), nullptr);
            EXPECT_EQ(Texture::bound(), fbo->colourTexture(c.colours - 1));
        }

        // Attachments and draw buffers, read from the framebuffer itself.
        fbo->bind();
        for (unsigned i = 0; i < c.colours; ++i) {
            GLint object = 0, drawBuffer = 0;
            glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i,
                                                  GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &object);
            glGetIntegerv(GL_DRAW_BUFFER0 + i, &drawBuffer);
            EXPECT_EQ(static_cast<GLuint>(object), fbo->colourTexture(i)->id());
            // Slot i has to draw into attachment i. A new framebuffer object draws only into
            // attachment 0, so further colours need this set explicitly.
            EXPECT_EQ(drawBuffer, static_cast<GLint>(GL_COLOR_ATTACHMENT0 + i));
        }
        GLint depthObject = 0;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &depthObject);
        // GL reports the name 0 for an attachment point with nothing attached, which is the
        // expected answer without depth.
        EXPECT_EQ(static_cast<GLuint>(depthObject), c.depth ? fbo->depthTexture()->id() : 0u);
        fbo->unbind();
    }
}

// Two targets over the same textures: what one draws, the other's owner holds.
TEST_F(FboTest, ATargetOverAnothersTexturesDrawsIntoThemAndLeavesThemToTheirOwner)
{
    const std::unique_ptr<Fbo> owner = Fbo::create(3, 16, 8, true, true);
    Fbo outer(40, 30);
    outer.bind();
    // The slots are crossed on purpose: slot 0 is the owner's texture 2 and slot 1 its texture 0.
    // The owner's texture 1 is left out and serves as the control below.
    std::unique_ptr<Fbo> over = Fbo::createOver(16, 8, {owner->colourTexture(2), owner->colourTexture(0)},
                                                owner->depthTexture());
    EXPECT_EQ(current(), of(outer)) << "the target that was current is current again";
    EXPECT_EQ(FboStack::instance().size(), 1u);
    outer.unbind();

    ASSERT_EQ(over->colourCount(), 2u);
    EXPECT_EQ(over->colourTexture(0), owner->colourTexture(2));
    EXPECT_EQ(over->colourTexture(1), owner->colourTexture(0));
    EXPECT_EQ(over->depthTexture(), owner->depthTexture());
    EXPECT_EQ(over->width(), 16);
    EXPECT_EQ(over->height(), 8);

    // Clearing through one target reaches the owner's textures in its slots
    // and no other: the owner's slot 1 keeps its own colour.
    owner->bind();
    // First fill: 0.25 in the owner's three colours and 0.5 in its depth. These values, and the
    // ones cleared later, are exact in the formats read back, so the comparisons need no
    // tolerance.
    glClearColor(0.25f, 0.25f, 0.25f, 0.25f);
    glClearDepth(0.5);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    over->bind();
    EXPECT_EQ(current(), of(*over));
    // Second fill, through the other target. It must replace the owner's textures 0 and 2 and the
    // depth, and leave 0.25 in texture 1.
    glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Clear values belong to the context and outlast the test. This puts the colour back to GL's
    // default; the depth value 1.0 set above is already the default.
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    over->unbind();
    // With the owner current again, the reads below go through its framebuffer and its slot order.
    EXPECT_EQ(current(), of(*owner));
    for (const auto& [slot, red] : {std::pair{0u, 1.0f}, std::pair{1u, 0.25f}, std::pair{2u, 1.0f}}) {
        std::array<float, 4> texel{};
        glReadBuffer(GL_COLOR_ATTACHMENT0 + slot);
        glReadPixels(3, 2, 1, 1, GL_RGBA, GL_FLOAT, texel.data());
        EXPECT_EQ(texel[0], red) << "slot " << slot;
    }
    // The read buffer is part of the framebuffer's state, and the loop left it on slot 2.
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    float depth = 0.0f;
    glReadPixels(3, 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_EQ(depth, 1.0f);
    owner->unbind();

    const std::vector<GLuint> textures = {owner->colourTexture(0)->id(), owner->colourTexture(2)->id(),
                                          owner->depthTexture()->id()};
    // The id has to be saved before the object is destroyed, to ask GL about it afterwards.
    const GLuint framebuffer = over->id();
    StdoutCapture capture;
    over.reset();
    // Destroying a Texture prints a line, as DestroyingAFramebufferDeletesItAndItsTextures shows.
    // No output therefore means that no Texture object died with this target.
    EXPECT_THAT(capture.lines(), testing::IsEmpty()) << "it deletes no texture";
    EXPECT_FALSE(glIsFramebuffer(framebuffer));
    for (const GLuint texture : textures)
        EXPECT_TRUE(glIsTexture(texture)) << texture;
}

TEST_F(FboTest, ATargetOverNothingFailsAndLeavesTheStackAsItWas)
{
    Fbo outer(40, 30);
    outer.bind();
    // Created after outer.bind(), so that bind is not among the recorded calls and the indices
    // count from createOver().
    GlSpy<__glewBindFramebuffer> binds;
    EXPECT_EQ(thrownMessage([] { Fbo::createOver(16, 8, {}, nullptr); }), "Not Framebuffer complete.");
    EXPECT_EQ(current(), of(outer));
    EXPECT_EQ(FboStack::instance().size(), 1u);
    ASSERT_GE(binds.count(), 2u);
    // The second recorded bind names the framebuffer under construction, and element 1 of a call
    // is the framebuffer argument. The check above guards the index.
    EXPECT_FALSE(glIsFramebuffer(std::get<1>(binds.calls()[1])));
    outer.unbind();
}

TEST_F(FboTest, CreateRestoresTheTargetThatWasCurrent)
{
    Fbo outer(40, 30);
    outer.bind();
    // The new target is much larger than the outer one, so a viewport left at 300x200 would show
    // in the next check.
    const std::unique_ptr<Fbo> fbo = Fbo::create(1, 300, 200, true, false);
    EXPECT_EQ(current(), of(outer));
    EXPECT_EQ(FboStack::instance().top(), &outer);
    EXPECT_EQ(FboStack::instance().size(), 1u);
    outer.unbind();
}

// Incomplete framebuffers: nothing attached at all, and attachments of no size.
TEST_F(FboTest, AFailedCreateLeavesTheStackAsItWasAndNothingBehind)
{
    struct Case {
        unsigned colours;
        int32_t width, height;
        bool depth;
    };
    Fbo outer(40, 30);
    outer.bind();
    for (const Case c : {Case{0, 64, 64, false}, Case{1, 0, 0, true}}) {
        SCOPED_TRACE(testing::Message() << c.colours << " colours, " << c.width << "x" << c.height);
        // The spies live inside the loop, so each case counts its own calls from zero.
        GlSpy<__glewBindFramebuffer> binds;
        GlSpy<__glewFramebufferTexture> attachments;
        EXPECT_EQ(thrownMessage([&] { Fbo::create(c.colours, c.width, c.height, c.depth, false); }),
                  "Not Framebuffer complete.");
        EXPECT_EQ(current(), of(outer));
        EXPECT_EQ(FboStack::instance().top(), &outer);
        EXPECT_EQ(FboStack::instance().size(), 1u);

        ASSERT_GE(binds.count(), 2u);
        // The only handle on the failed target is its recorded GL name, since create() threw and
        // returned nothing. The next line makes sure it is not the outer target's name.
        const GLuint halfBuilt = std::get<1>(binds.calls()[1]);
        EXPECT_NE(halfBuilt, outer.id());
        EXPECT_FALSE(glIsFramebuffer(halfBuilt));
        // Element 2 is the texture argument of glFramebufferTexture. Textures attached before the
        // failure must be deleted as well.
        for (const auto& call : attachments.calls())
            EXPECT_FALSE(glIsTexture(std::get<2>(call))) << "texture " << std::get<2>(call);
        // A deleted texture must not stay recorded as bound.
        EXPECT_EQ(Texture::bound(), nullptr);
    }
    outer.unbind();
}

TEST_F(FboTest, DestroyingAFramebufferDeletesItAndItsTextures)
{
    std::unique_ptr<Fbo> fbo = Fbo::create(2, 8, 8, true, false);
    const GLuint framebuffer = fbo->id();
    // The names are copied because the Texture objects are gone when GL is asked.
    const std::vector<GLuint> textures = {fbo->colourTexture(0)->id(), fbo->colourTexture(1)->id(),
                                          fbo->depthTexture()->id()};
    StdoutCapture capture;
    fbo.reset();
    // One line for each texture: two colours and one depth.
    EXPECT_THAT(capture.lines(), ElementsAre("DEBUG - ~Texture()", "DEBUG - ~Texture()", "DEBUG - ~Texture()"));
    EXPECT_FALSE(glIsFramebuffer(framebuffer));
    for (const GLuint texture : textures)
        EXPECT_FALSE(glIsTexture(texture)) << texture;
}

// A frame that throws between bind and unbind leaves its targets pushed: once
// they are destroyed, none may stay behind on the stack, and what is left on
// top (or the window) is current again.
TEST_F(FboTest, DestroyedTargetsLeaveTheStack)
{
    // Held by pointer so that the test can destroy them one at a time while they are still pushed.
    auto outer = std::make_unique<Fbo>(40, 20);
    auto middle = std::make_unique<Fbo>(16, 8);
    auto top = std::make_unique<Fbo>(8, 4);
    outer->bind();
    middle->bind();
    top->bind();
    middle->bind(); // the same target twice, once below another

    // The stack from the bottom is outer, middle, top, middle. Both entries of middle must go, so
    // four become two and top is on top again.
    middle.reset();
    EXPECT_EQ(FboStack::instance().size(), 2u);
    EXPECT_EQ(FboStack::instance().top(), top.get());
    EXPECT_EQ(current(), of(*top));

    top.reset();
    EXPECT_EQ(FboStack::instance().size(), 1u);
    EXPECT_EQ(FboStack::instance().top(), outer.get());
    EXPECT_EQ(current(), of(*outer));

    outer.reset();
    EXPECT_TRUE(FboStack::instance().empty());
    EXPECT_EQ(current(), window());
}

TEST_F(FboTest, ASecondDepthTextureWarnsAndReplacesTheFirst)
{
    Fbo fbo(8, 8);
    fbo.setDepthTexture(std::make_unique<Texture>(GL_TEXTURE_2D));
    const GLuint first = fbo.depthTexture()->id();
    auto second = std::make_unique<Texture>(GL_TEXTURE_2D);
    // The pointer is moved away below, so the address is kept to recognise the texture afterwards.
    const Texture* secondAddress = second.get();
    StdoutCapture capture;
    fbo.setDepthTexture(std::move(second));
    // The warning comes before the old texture is destroyed, and exactly one texture dies: the
    // replaced one.
    EXPECT_THAT(capture.lines(), ElementsAre("WARNING - Depth texture already initialized!", "DEBUG - ~Texture()"));
    EXPECT_EQ(fbo.depthTexture(), secondAddress);
    EXPECT_FALSE(glIsTexture(first));
}
