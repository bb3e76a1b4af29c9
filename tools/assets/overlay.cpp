/*
 * Paints the two overlay cards into one tall image. makeOverlay checks the size, builds the fonts
 * once, and lends them to titleCard and credits, each drawing through its own Panel over one half
 * of the shared image. The cards are laid out in design units, and Panel turns these into pixels
 * on the way to the image and font calls, so the layout holds at any accepted size. Both cards
 * start with the same frame and then place text and rules, often from measured text widths. Pixels
 * that nothing touches keep the 0 the image starts with.
 */
#include "tools/assets/overlay.h"

#include "tools/assets/text.h"

#include <stdexcept>
#include <string>

namespace Kovra::Assets {

namespace {

const Rgb kWhite{0.94f, 0.95f, 0.97f};
const Rgb kAccent{1.0f, 0.40f, 0.14f};

Rgb grey(float level) { return kWhite * level; }

// Paints one 16:9 panel in a 1920 x 1080 design space scaled to the image.
class Panel {
public:
    // k scales design units to pixels, and oy is already in pixels, so it is added after scaling.
    // In a panel 540 high starting at row 540, the design point (960, 540) lands at pixel (480,
    // 810). Drawing is clipped to the image, not to the panel, so layouts must stay within 0 to
    // 1080 vertically.
    Panel(Image& image, int top, int height)
        : img(image), k(static_cast<float>(height) / 1080.0f), oy(static_cast<float>(top))
    {
    }

    void rect(float x0, float y0, float x1, float y1, Rgb colour)
    {
        img.fillRect(x0 * k, oy + y0 * k, x1 * k, oy + y1 * k, colour);
    }
    void hline(float x0, float x1, float y, float thickness, Rgb colour)
    {
        rect(x0, y - thickness * 0.5f, x1, y + thickness * 0.5f, colour);
    }
    void vline(float x, float y0, float y1, float thickness, Rgb colour)
    {
        rect(x - thickness * 0.5f, y0, x + thickness * 0.5f, y1, colour);
    }

    // Scales only the size; tracking passes through unchanged. Text measured with this style comes
    // out in pixels, so width() and capHeight() divide by k to return design units that layout
    // code can add to its coordinates.
    TextStyle style(float size, float tracking, Rgb colour) const { return {size * k, tracking, colour}; }
    float width(const Font& f, const std::string& s, const TextStyle& st) const { return f.width(s, st) / k; }
    float capHeight(const Font& f, const TextStyle& st) const { return f.capHeight(st) / k; }
    void text(const Font& f, const std::string& s, float x, float y, const TextStyle& st)
    {
        f.draw(img, s, x * k, oy + y * k, st);
    }
    void textCentred(const Font& f, const std::string& s, float cx, float y, const TextStyle& st)
    {
        f.drawCentred(img, s, cx * k, oy + y * k, st);
    }
    void textRight(const Font& f, const std::string& s, float rx, float y, const TextStyle& st)
    {
        f.drawRight(img, s, rx * k, oy + y * k, st);
    }

private:
    Image& img;
    float k, oy;
};

struct Fonts {
    Font sansBold{std::string(kFontDir) + "DejaVuSans-Bold.ttf"};
    Font sans{std::string(kFontDir) + "DejaVuSans.ttf"};
    Font mono{std::string(kFontDir) + "DejaVuSansMono.ttf"};
    Font monoBold{std::string(kFontDir) + "DejaVuSansMono-Bold.ttf"};
};

constexpr float kMargin = 72.0f; // frame inset
constexpr float kArm = 44.0f;    // corner mark arm length
constexpr float kStroke = 2.0f;

// Corner marks with a small label riding on each top and bottom arm.
void frame(Panel& p, const Fonts& f, const char* topLeft, const char* topRight, const char* bottomLeft,
           const char* bottomRight)
{
    const float l = kMargin, r = 1920.0f - kMargin, t = kMargin, b = 1080.0f - kMargin;
    const Rgb mark = grey(0.78f);
    for (float y : {t, b}) {
        p.hline(l, l + kArm, y, kStroke, mark);
        p.hline(r - kArm, r, y, kStroke, mark);
    }
    // The side strokes start half a stroke beyond the arm's centre line, so they cover the arm's
    // full thickness and the outer corner has no notch.
    p.vline(l, t - kStroke * 0.5f, t + kArm, kStroke, mark);
    p.vline(r, t - kStroke * 0.5f, t + kArm, kStroke, mark);
    p.vline(l, b - kArm, b + kStroke * 0.5f, kStroke, mark);
    p.vline(r, b - kArm, b + kStroke * 0.5f, kStroke, mark);
    // Ticks halfway down the sides.
    p.hline(l - 10.0f, l + 10.0f, 540.0f, kStroke, grey(0.5f));
    p.hline(r - 10.0f, r + 10.0f, 540.0f, kStroke, grey(0.5f));

    const TextStyle label = p.style(17.0f, 0.32f, grey(0.62f));
    // Moving the baseline down by half the capital height centres the capitals on the arm's line,
    // so the label reads as its continuation.
    const float lift = p.capHeight(f.mono, label) * 0.5f;
    p.text(f.mono, topLeft, l + kArm + 22.0f, t + lift, label);
    p.textRight(f.mono, topRight, r - kArm - 22.0f, t + lift, label);
    p.text(f.mono, bottomLeft, l + kArm + 22.0f, b + lift, label);
    p.textRight(f.mono, bottomRight, r - kArm - 22.0f, b + lift, label);
}

void titleCard(Panel& p, const Fonts& f)
{
    frame(p, f, "KOVRA ENGINE", "261 BPM", "REAL-TIME / GL 3.3", "PROD. 001");

    const TextStyle title = p.style(124.0f, 0.18f, kWhite);
    const float titleWidth = p.width(f.sansBold, "TUMBLECREW", title);
    const float cap = p.capHeight(f.sansBold, title);
    // Half the capital height below the middle would centre the word exactly; the 12 raises it,
    // putting the centre of the capitals at 528.
    const float baseline = 540.0f + cap * 0.5f - 12.0f;
    p.textCentred(f.sansBold, "TUMBLECREW", 960.0f, baseline, title);

    // Rules above and below, a touch wider than the word.
    const float left = 960.0f - titleWidth * 0.5f - 24.0f, right = 960.0f + titleWidth * 0.5f + 24.0f;
    // Both rules keep 64 units clear, one from the top of the capitals and one from the baseline,
    // so they stay symmetric about the title if its size changes.
    const float above = baseline - cap - 64.0f, below = baseline + 64.0f;
    p.hline(left, right, above, kStroke, grey(0.55f));
    p.rect(left - 5.0f, above - 5.0f, left + 5.0f, above + 5.0f, kAccent);
    p.vline(right, above - 8.0f, above + 8.0f, kStroke, grey(0.55f));

    // The group's name set into the lower rule.
    const TextStyle name = p.style(30.0f, 0.55f, kAccent);
    const float nameWidth = p.width(f.monoBold, "zentra", name);
    // Half of the opening in the lower rule: half the name plus 28 units of air on each side. The
    // rule is drawn in two pieces because text painted over a full line would leave the line
    // showing between the letters.
    const float gap = nameWidth * 0.5f + 28.0f;
    p.hline(left, 960.0f - gap, below, kStroke, grey(0.55f));
    p.hline(960.0f + gap, right, below, kStroke, grey(0.55f));
    p.vline(left, below - 8.0f, below + 8.0f, kStroke, grey(0.55f));
    p.vline(right, below - 8.0f, below + 8.0f, kStroke, grey(0.55f));
    const float nameLift = p.capHeight(f.monoBold, name) * 0.5f;
    p.text(f.monoBold, "zentra", 960.0f - nameWidth * 0.5f, below + nameLift - 2.0f, name);

    // A small caption over the upper rule.
    const TextStyle caption = p.style(15.0f, 0.4f, grey(0.45f));
    p.textRight(f.mono, "A DEMO IN TEN PHRASES", right, above - 16.0f, caption);
}

void credits(Panel& p, const Fonts& f)
{
    frame(p, f, "KOVRA ENGINE", "CREDITS", "261 BPM", "END OF TRANSMISSION");

    const TextStyle header = p.style(38.0f, 0.36f, grey(0.88f));
    p.textCentred(f.sansBold, "TUMBLECREW", 960.0f, 318.0f, header);
    p.hline(900.0f, 1020.0f, 360.0f, kStroke, kAccent);

    const TextStyle role = p.style(22.0f, 0.42f, grey(0.6f));
    const TextStyle name = p.style(64.0f, 0.05f, kWhite);
    const char* roles[] = {"code", "music", "graphics"};
    for (int i = 0; i < 3; ++i) {
        // The columns are centred at 500, 960 and 1420.
        const float cx = 960.0f + static_cast<float>(i - 1) * 460.0f;
        p.textCentred(f.mono, roles[i], cx, 520.0f, role);
        p.textCentred(f.sansBold, "zentra", cx, 620.0f, name);
    }
    // Separators sit midway between column centres: (500 + 960) / 2 = 730 and (960 + 1420) / 2 =
    // 1190. They must move if the 460 spacing changes.
    for (float x : {730.0f, 1190.0f})
        p.vline(x, 478.0f, 640.0f, kStroke, grey(0.32f));

    const TextStyle thanks = p.style(26.0f, 0.34f, grey(0.75f));
    const float thanksWidth = p.width(f.sans, "thanks for watching", thanks);
    p.textCentred(f.sans, "thanks for watching", 960.0f, 800.0f, thanks);
    // Measured from the text, so the 90-unit rules on either side stay 36 units clear of it if the
    // wording or size changes.
    const float half = thanksWidth * 0.5f + 36.0f;
    p.hline(960.0f - half - 90.0f, 960.0f - half, 791.0f, kStroke, grey(0.45f));
    p.hline(960.0f + half, 960.0f + half + 90.0f, 791.0f, kStroke, grey(0.45f));
}

} // namespace

Image makeOverlay(int width, int height)
{
    // Each panel is width by height / 2, so 16:9 means width * 9 = height * 8: 1920 x 2160 gives
    // 17280 on both sides. The ratio alone would let 8 x 9 through, whose height doesn't split
    // into two whole halves.
    if (width * 9 != height * 8 || height % 2 != 0)
        throw std::invalid_argument("the overlay atlas is two 16:9 panels stacked");
    Image image(width, height, 3);
    const Fonts fonts;
    Panel top(image, 0, height / 2);
    titleCard(top, fonts);
    Panel bottom(image, height / 2, height / 2);
    credits(bottom, fonts);
    return image;
}

} // namespace Kovra::Assets
