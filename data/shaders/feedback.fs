// Feedback: the shaded scene over the previous frame's output.
//   out = dry * scene + wet * max(fba * history - dry * scene, 0)
// History shows where it is brighter than the scene: moving things leave
// trails that fade by "fba" a tick, and a still picture keeps its brightness.
// The history is the previous output moved by the frame's transform. It moves
// only on tick frames ("renderTime" 1, about 60 a second); between ticks the
// previous output is carried over unchanged, so trails last the same time at
// any frame rate.
// Transforms, by "type":
//   0 echo      zoom ("zoom" > 0 grows outwards) and noise drift
//   1 tunnel    zoom with a twist: spiralling trails
//   2 melt      the history runs down the screen in noisy columns
//   3 mosh      macro blocks ("macroSize" pixels) hold stale history and slide
//   4 prism     the colour channels zoom apart
// Every type takes the noise warp ("na" amount, "nf" frequency) and the smudge
// ("smudgeamount" blend, "smudgestep" pixels along the picture's contours).
// "blender" softly limits the history so bright trails cannot run away.
// The model itself (depth below 1) keeps less history and stays crisp.

in vec2 uv;
out vec4 fragColor;

uniform sampler2D currentScene;
uniform sampler2D previousFrame;
uniform sampler2D depthMap;
uniform float w;
uniform float h;
uniform float fba;
uniform float wet;
uniform float dry;
uniform float zoom;
uniform float na;
uniform float nf;
uniform float blender;
uniform float smudgeamount;
uniform float smudgestep;
uniform float macroSize;
// The type is built in: one program per type (FEEDBACK_TYPE), and one with
// the smudge and one without (SMUDGE 0: off, or no tick this frame); the
// uniforms serve a build without them.
#ifdef FEEDBACK_TYPE
const int type = FEEDBACK_TYPE;
#else
uniform int type;
#endif
#ifndef SMUDGE
#define SMUDGE 1
#endif
uniform float time;
uniform int renderTime;

float hash(vec2 p)
{
    p = fract(p * vec2(123.34, 456.21));
    p += dot(p, p + 45.32);
    return fract(p.x * p.y);
}

float noise(vec2 p)
{
    vec2 i = floor(p);
    vec2 f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(hash(i), hash(i + vec2(1.0, 0.0)), f.x), mix(hash(i + vec2(0.0, 1.0)), hash(i + vec2(1.0)), f.x),
               f.y);
}

vec3 history(vec2 tc)
{
    vec3 c = texture(previousFrame, clamp(tc, vec2(0.0), vec2(1.0))).rgb;
    // The very first history is whatever the driver left in the buffer.
    if (any(isnan(c)) || any(isinf(c)))
        return vec3(0.0);
    return clamp(c, vec3(0.0), vec3(64.0));
}

float luma(vec3 c)
{
    return dot(c, vec3(0.2126, 0.7152, 0.0722));
}

vec2 zoomed(vec2 tc, float amount, float aspect)
{
    vec2 c = (tc - 0.5) * vec2(aspect, 1.0);
    c /= 1.0 + amount;
    return c / vec2(aspect, 1.0) + 0.5;
}

void main()
{
    vec2 texel = 1.0 / vec2(max(w, 1.0), max(h, 1.0));
    float aspect = max(w, 1.0) / max(h, 1.0);
    // The scene and the depth are the size of this target: read texel by texel.
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    vec3 scene = texelFetch(currentScene, pixel, 0).rgb;
    bool tick = renderTime != 0;
    float stepAmount = tick ? 1.0 : 0.0;

    vec2 tc = uv;
    if (na != 0.0 && tick) {
        vec2 warp = vec2(noise(uv * nf + vec2(time * 0.31, 0.0)), noise(uv * nf + vec2(17.0, time * 0.27))) - 0.5;
        tc += warp * na * 0.02;
    }

    // Each type moves the point the history is read from; one read serves all
    // of them (a software rasteriser pays for every branch's reads).
    vec2 from = zoomed(tc, zoom * stepAmount, aspect);
    float stale = 0.0;
    if (type == 1) {
        vec2 c = (from - 0.5) * vec2(aspect, 1.0);
        float twist = zoom * 2.0 * stepAmount * (1.0 - length(c));
        c = mat2(cos(twist), sin(twist), -sin(twist), cos(twist)) * c;
        from = c / vec2(aspect, 1.0) + 0.5;
    } else if (type == 2) {
        float column = noise(vec2(uv.x * 40.0, 0.0)) * 0.7 + 0.3;
        from = zoomed(tc, zoom * 0.25 * stepAmount, aspect) + vec2(0.0, (zoom + 0.002) * 4.0 * column * stepAmount);
    } else if (type == 3) {
        float size = max(macroSize, 2.0);
        vec2 block = floor(uv * vec2(w, h) / size);
        float pick = hash(block + floor(time * 4.0) * 0.37);
        from += (vec2(hash(block * 1.7 + 3.1), hash(block * 2.3 + 7.7)) - 0.5) * size * 0.5 * texel * stepAmount;
        // Stale blocks: the scene is replaced by history inside them.
        stale = step(1.0 - clamp(na, 0.0, 1.0) * 0.35 - 0.02, pick) * clamp(wet, 0.0, 1.0);
    }
    // Between ticks nothing moves: this read is the one the carried-over
    // picture needs too.
    vec3 raw = history(from);
    vec3 hist = raw;

    // Three more reads serve the prism and the smudge together (a software
    // rasteriser pays for both every time): the smudge's along its direction,
    // of which the prism takes two for its red and blue when it is on; with
    // both on, the smudge smears across the prism's spread. The contours are
    // found across the smudge's own step, not between neighbouring pixels: a
    // slope that short turns with every edge pixel one rasteriser covers and
    // another does not, and the smudge, fed back every tick, spreads that
    // over the trails.
    ivec2 last = ivec2(max(w, 1.0), max(h, 1.0)) - 1;
    int reach = clamp(int(floor(smudgestep + 0.5)), 1, 8);
    float dx = luma(texelFetch(previousFrame, clamp(pixel + ivec2(reach, 0), ivec2(0), last), 0).rgb) -
               luma(texelFetch(previousFrame, clamp(pixel - ivec2(reach, 0), ivec2(0), last), 0).rgb);
    float dy = luma(texelFetch(previousFrame, clamp(pixel + ivec2(0, reach), ivec2(0), last), 0).rgb) -
               luma(texelFetch(previousFrame, clamp(pixel - ivec2(0, reach), ivec2(0), last), 0).rgb);
    vec2 along = vec2(-dy, dx);
    float len = length(along);
    along = (len > 1e-5 ? along / len : vec2(0.0, 1.0)) * smudgestep * texel;
    bool prism = type == 4;
    vec3 tap1 = history(prism ? zoomed(tc, zoom * 1.6 * stepAmount, aspect) : from + along);
    vec3 tap2 = history(prism ? zoomed(tc, zoom * 0.4 * stepAmount, aspect) : from + along * 2.0);
    vec3 tap3 = history(from - along);
    if (prism) {
        hist.r = tap1.r;
        hist.b = tap2.b;
    }
    scene = mix(scene, hist, stale);

    // Smear along the contours of the history.
#if SMUDGE
    if (smudgeamount > 0.0 && tick)
        hist = mix(hist, (tap1 + tap2 + tap3) / 3.0, clamp(smudgeamount, 0.0, 1.0));
#endif

    hist /= 1.0 + max(blender, 0.0) * max(max(hist.r, hist.g), hist.b);

    float onModel = texelFetch(depthMap, pixel, 0).r < 1.0 ? 0.55 : 1.0;
    vec3 result;
    if (tick)
        result = scene * dry + max(hist * fba * onModel - scene * dry, vec3(0.0)) * wet;
    else
        result = max(scene * dry, raw);
    fragColor = vec4(clamp(result, vec3(0.0), vec3(64.0)), 1.0);
}
