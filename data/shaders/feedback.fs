#version 330 core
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
uniform int type;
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
    vec3 scene = texture(currentScene, uv).rgb;
    bool tick = renderTime != 0;
    float stepAmount = tick ? 1.0 : 0.0;

    vec2 tc = uv;
    vec2 warp = vec2(noise(uv * nf + vec2(time * 0.31, 0.0)), noise(uv * nf + vec2(17.0, time * 0.27))) - 0.5;
    tc += warp * na * 0.02 * stepAmount;

    vec3 hist;
    if (type == 1) {
        vec2 c = (zoomed(tc, zoom * stepAmount, aspect) - 0.5) * vec2(aspect, 1.0);
        float twist = zoom * 2.0 * stepAmount * (1.0 - length(c));
        c = mat2(cos(twist), sin(twist), -sin(twist), cos(twist)) * c;
        hist = history(c / vec2(aspect, 1.0) + 0.5);
    } else if (type == 2) {
        float column = noise(vec2(uv.x * 40.0, 0.0)) * 0.7 + 0.3;
        vec2 fall = vec2(0.0, (zoom + 0.002) * 4.0 * column * stepAmount);
        hist = history(zoomed(tc, zoom * 0.25 * stepAmount, aspect) + fall);
    } else if (type == 3) {
        vec2 pixels = uv * vec2(w, h);
        float size = max(macroSize, 2.0);
        vec2 block = floor(pixels / size);
        float pick = hash(block + floor(time * 4.0) * 0.37);
        vec2 slide = (vec2(hash(block * 1.7 + 3.1), hash(block * 2.3 + 7.7)) - 0.5) * size * 0.5 * texel * stepAmount;
        hist = history(zoomed(tc, zoom * stepAmount, aspect) + slide);
        // Stale blocks: the scene is replaced by history inside them.
        float stale = step(1.0 - clamp(na, 0.0, 1.0) * 0.35 - 0.02, pick);
        scene = mix(scene, hist, stale * clamp(wet, 0.0, 1.0));
    } else if (type == 4) {
        vec3 split;
        split.r = history(zoomed(tc, zoom * 1.6 * stepAmount, aspect)).r;
        split.g = history(zoomed(tc, zoom * stepAmount, aspect)).g;
        split.b = history(zoomed(tc, zoom * 0.4 * stepAmount, aspect)).b;
        hist = split;
    } else {
        hist = history(zoomed(tc, zoom * stepAmount, aspect));
    }

    if (smudgeamount > 0.0 && tick) {
        // Walk along the contours of the history and average what is passed.
        vec2 pos = tc;
        vec3 sum = vec3(0.0);
        for (int i = 0; i < 4; ++i) {
            float dx = luma(history(pos + vec2(texel.x, 0.0))) - luma(history(pos - vec2(texel.x, 0.0)));
            float dy = luma(history(pos + vec2(0.0, texel.y))) - luma(history(pos - vec2(0.0, texel.y)));
            vec2 along = vec2(-dy, dx);
            float len = length(along);
            along = len > 1e-5 ? along / len : vec2(0.0, 1.0);
            pos += along * smudgestep * texel;
            sum += history(pos);
        }
        hist = mix(hist, sum * 0.25, clamp(smudgeamount, 0.0, 1.0));
    }

    hist /= 1.0 + max(blender, 0.0) * max(max(hist.r, hist.g), hist.b);

    float onModel = texture(depthMap, uv).r < 1.0 ? 0.55 : 1.0;
    vec3 result;
    if (tick)
        result = scene * dry + max(hist * fba * onModel - scene * dry, vec3(0.0)) * wet;
    else
        result = max(scene * dry, history(uv));
    fragColor = vec4(clamp(result, vec3(0.0), vec3(64.0)), 1.0);
}
