// Grade and overlay. The feedback output (linear, unbounded) is exposed by
// "brightness" (stops: 0 leaves it, -1 halves it), tone-mapped, turned by
// "hueshift" (degrees) and scaled in saturation by "saturation" (0 leaves it,
// -1 is grey, 1 doubles it). Then the overlay image is added on top: it holds
// two 16:9 panels stacked (title above, credits below; black is clear). A
// positive "overlayVisibility" shows the title at that opacity, a negative one
// the credits at its magnitude. "stetson" closes cinema bars (0 open, 1 shut
// halfway). Output: display-ready colour, and its luma in alpha for the
// anti-aliasing pass.

in vec2 uv;
out vec4 fragColor;

uniform sampler2D inputtex;
uniform sampler2D overlaygfx;
uniform float overlayVisibility;
uniform vec2 res;
uniform float stetson;
uniform float brightness;
uniform float hueshift;
uniform float saturation;
uniform float iTime;

// The image layer is built in or left out: one program with it, one without
// for a visibility that shows nothing (OVERLAY 0).
#ifndef OVERLAY
#define OVERLAY 1
#endif

float luma(vec3 c)
{
    return dot(c, vec3(0.2126, 0.7152, 0.0722));
}

vec3 filmic(vec3 x)
{
    // A fitted ACES curve: soft toe, long shoulder.
    return clamp((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
}

vec3 turnHue(vec3 c, float degrees)
{
    float a = radians(degrees);
    const vec3 k = vec3(0.57735027);
    float cs = cos(a);
    return c * cs + cross(k, c) * sin(a) + k * dot(k, c) * (1.0 - cs);
}

// The display curve x^(1/2.2) over 0..1 within 8e-4 (a fifth of an 8-bit
// step): two square roots and a cubic in them, where pow costs a logarithm
// and an exponential per channel on a software renderer.
vec3 displayCurve(vec3 x)
{
    vec3 s = sqrt(x);
    vec3 q = sqrt(s);
    return s * (1.5699288 - 1.4199628 * q + s * (1.3487715 - 0.4995352 * q));
}

float hash(vec2 p)
{
    vec3 q = fract(vec3(p.xyx) * 0.1031);
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}

vec3 overlayLayer(vec2 p)
{
    float visibility = clamp(overlayVisibility, -1.0, 1.0);
    if (abs(visibility) < 1e-3)
        return vec3(0.0);
    // Fit a 16:9 panel inside the screen, centred.
    float screenAspect = res.x / max(res.y, 1.0);
    vec2 scale = screenAspect > 16.0 / 9.0 ? vec2((16.0 / 9.0) / screenAspect, 1.0)
                                          : vec2(1.0, screenAspect / (16.0 / 9.0));
    vec2 q = (p - 0.5) / scale + 0.5;
    if (any(lessThan(q, vec2(0.0))) || any(greaterThan(q, vec2(1.0))))
        return vec3(0.0);
    // Rows run top first: the title panel is the upper half of the image.
    float halfTexel = 0.5 / float(textureSize(overlaygfx, 0).y);
    float row = clamp((1.0 - q.y) * 0.5, halfTexel, 0.5 - halfTexel);
    if (visibility < 0.0)
        row += 0.5;
    return texture(overlaygfx, vec2(q.x, row)).rgb * abs(visibility);
}

void main()
{
    vec3 c = texelFetch(inputtex, ivec2(gl_FragCoord.xy), 0).rgb;
    c = max(c, vec3(0.0)) * exp2(brightness);
    c = filmic(c);
    c = clamp(turnHue(c, hueshift), 0.0, 1.0);
    c = clamp(mix(vec3(luma(c)), c, 1.0 + saturation), 0.0, 1.0);
    c = displayCurve(c);

    // Vignette and a whisper of grain keep the blacks alive.
    vec2 centred = uv - 0.5;
    c *= 1.0 - dot(centred, centred) * 0.55;
    c += (hash(gl_FragCoord.xy + fract(iTime * 7.31) * 311.0) - 0.5) * 0.018;

#if OVERLAY
    c += overlayLayer(uv);
#endif

    float bars = clamp(stetson, 0.0, 1.0) * 0.5;
    if (abs(uv.y - 0.5) > 0.5 - bars * 0.25)
        c = vec3(0.0);

    c = clamp(c, 0.0, 1.0);
    fragColor = vec4(c, luma(c));
}
