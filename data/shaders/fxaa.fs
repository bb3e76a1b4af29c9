// The last pass, into the window: sync distortion, then fast approximate
// anti-aliasing (the input carries its luma in alpha).
// Distortion: the picture tears into horizontal bands "syncHeight" percent of
// the screen high (4 when not positive); "syncSeed" picks which bands slip
// and how far; "syncAmplitude" scales the slip (1: up to a tenth of the
// width) and the colour fringes of the torn bands. 0 leaves the picture alone.

in vec2 uv;
out vec4 fragColor;

uniform sampler2D inputtex;
uniform float syncAmplitude;
uniform float syncHeight;
uniform float syncSeed;
uniform vec2 resolution;

// The distortion is built in or left out: one program with it, one without
// for amplitude 0 (DISTORTION 0).
#ifndef DISTORTION
#define DISTORTION 1
#endif

const float EDGE_MIN = 0.0312;
const float EDGE_RELATIVE = 0.125;
const float SUBPIXEL = 0.75;
// The walk along an edge reaches 1, 2.5 and 4.5 texels each way: a software
// renderer takes every step for a whole group of pixels as long as one of them
// still walks, and longer walks change what the eye sees only at the ends of
// long, shallow edges.
const int SEARCH_STEPS = 3;

float hash(vec2 p)
{
    vec3 q = fract(vec3(p.xyx) * 0.1031);
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}

float lumaAt(vec2 p)
{
    return texture(inputtex, p).a;
}

vec4 texelNear(ivec2 pixel, ivec2 offset, ivec2 last)
{
    return texelFetch(inputtex, clamp(pixel + offset, ivec2(0), last), 0);
}

float searchStride(int i)
{
    return i < 2 ? 1.5 : 2.0;
}

// A software renderer pays for every read and runs both sides of every
// branch, so what the neighbourhood's texels already hold is never read
// again: the first step of the edge search lies halfway between two of them,
// and the final blend is one of them mixed into the centre.
vec3 antialiased(vec2 p)
{
    vec2 texel = 1.0 / max(resolution, vec2(1.0));
    // The neighbourhood is read texel by texel: no filtering needed, and
    // unfiltered reads are much cheaper on a software rasteriser.
    ivec2 last = textureSize(inputtex, 0) - 1;
    ivec2 pixel = clamp(ivec2(p * vec2(textureSize(inputtex, 0))), ivec2(0), last);
    vec4 centre = texelFetch(inputtex, pixel, 0);
    vec4 down = texelNear(pixel, ivec2(0, -1), last);
    vec4 up = texelNear(pixel, ivec2(0, 1), last);
    vec4 left = texelNear(pixel, ivec2(-1, 0), last);
    vec4 right = texelNear(pixel, ivec2(1, 0), last);
    float lC = centre.a;
    float lD = down.a;
    float lU = up.a;
    float lL = left.a;
    float lR = right.a;
    float lMin = min(lC, min(min(lD, lU), min(lL, lR)));
    float lMax = max(lC, max(max(lD, lU), max(lL, lR)));
    float range = lMax - lMin;
    bool plain = range < max(EDGE_MIN, lMax * EDGE_RELATIVE);

    float lDL = texelNear(pixel, ivec2(-1, -1), last).a;
    float lUR = texelNear(pixel, ivec2(1, 1), last).a;
    float lUL = texelNear(pixel, ivec2(-1, 1), last).a;
    float lDR = texelNear(pixel, ivec2(1, -1), last).a;

    float lDU = lD + lU;
    float lLR = lL + lR;
    float leftCorners = lDL + lUL;
    float downCorners = lDL + lDR;
    float rightCorners = lDR + lUR;
    float upCorners = lUR + lUL;

    // Which way does the edge run?
    float horizontal = abs(-2.0 * lL + leftCorners) + abs(-2.0 * lC + lDU) * 2.0 + abs(-2.0 * lR + rightCorners);
    float vertical = abs(-2.0 * lU + upCorners) + abs(-2.0 * lC + lLR) * 2.0 + abs(-2.0 * lD + downCorners);
    bool isHorizontal = horizontal >= vertical;

    // Which side of this pixel is the edge on?
    float l1 = isHorizontal ? lD : lL;
    float l2 = isHorizontal ? lU : lR;
    float gradient1 = l1 - lC;
    float gradient2 = l2 - lC;
    bool firstSteeper = abs(gradient1) >= abs(gradient2);
    float gradientScaled = 0.25 * max(abs(gradient1), abs(gradient2));
    float stepLength = isHorizontal ? texel.y : texel.x;
    float localAverage = 0.5 * ((firstSteeper ? l1 : l2) + lC);
    stepLength = firstSteeper ? -stepLength : stepLength;

    // Walk along the edge both ways until its contrast ends. The first step
    // ends halfway between the neighbours on either side of the edge.
    p = (vec2(pixel) + 0.5) * texel;
    vec2 onEdge = p;
    if (isHorizontal)
        onEdge.y += stepLength * 0.5;
    else
        onEdge.x += stepLength * 0.5;
    vec2 along = isHorizontal ? vec2(texel.x, 0.0) : vec2(0.0, texel.y);
    vec2 end1 = onEdge - along;
    vec2 end2 = onEdge + along;
    float across1 = isHorizontal ? (firstSteeper ? lDL : lUL) : (firstSteeper ? lDL : lDR);
    float across2 = isHorizontal ? (firstSteeper ? lDR : lUR) : (firstSteeper ? lUL : lUR);
    float delta1 = 0.5 * ((isHorizontal ? lL : lD) + across1) - localAverage;
    float delta2 = 0.5 * ((isHorizontal ? lR : lU) + across2) - localAverage;
    bool done1 = abs(delta1) >= gradientScaled;
    bool done2 = abs(delta2) >= gradientScaled;
    for (int i = 1; i < SEARCH_STEPS && !(done1 && done2); ++i) {
        if (!done1) {
            end1 -= along * searchStride(i);
            delta1 = lumaAt(end1) - localAverage;
            done1 = abs(delta1) >= gradientScaled;
        }
        if (!done2) {
            end2 += along * searchStride(i);
            delta2 = lumaAt(end2) - localAverage;
            done2 = abs(delta2) >= gradientScaled;
        }
    }

    float distance1 = isHorizontal ? p.x - end1.x : p.y - end1.y;
    float distance2 = isHorizontal ? end2.x - p.x : end2.y - p.y;
    bool nearerFirst = distance1 < distance2;
    float nearest = min(distance1, distance2);
    float edgeLength = max(distance1 + distance2, 1e-6);
    float pixelOffset = 0.5 - nearest / edgeLength;
    bool centreDarker = lC < localAverage;
    bool rightVariation = ((nearerFirst ? delta1 : delta2) < 0.0) != centreDarker;
    float offset = rightVariation ? pixelOffset : 0.0;

    // Lone bright or dark pixels are blended too.
    float average = (2.0 * (lDU + lLR) + leftCorners + rightCorners) / 12.0;
    float subpixel = clamp(abs(average - lC) / range, 0.0, 1.0);
    subpixel = (-2.0 * subpixel + 3.0) * subpixel * subpixel;
    offset = max(offset, subpixel * subpixel * SUBPIXEL);

    // The centre moved by offset towards the neighbour across the edge.
    vec4 side = isHorizontal ? (firstSteeper ? down : up) : (firstSteeper ? left : right);
    return plain ? centre.rgb : mix(centre.rgb, side.rgb, offset);
}

void main()
{
    vec2 p = uv;
    float slip = 0.0;
#if DISTORTION
    if (syncAmplitude != 0.0) {
        float bandHeight = (syncHeight > 0.0 ? syncHeight : 4.0) / 100.0;
        float band = floor(uv.y / bandHeight);
        float torn = step(0.55, hash(vec2(band, syncSeed * 1.37 + 0.5)));
        slip = (hash(vec2(band * 3.1 + 11.0, syncSeed)) - 0.5) * 0.2 * syncAmplitude * torn;
        // Every line wavers a little, like a signal losing its lock.
        slip += sin(uv.y * resolution.y * 0.35 + syncSeed * 13.0) * 0.0015 * syncAmplitude;
        p.x = fract(p.x + slip);
    }
#endif

    vec3 c = antialiased(p);

#if DISTORTION
    if (slip != 0.0) {
        float fringe = clamp(abs(slip) * 0.35, 0.0, 0.02);
        c.r = mix(c.r, texture(inputtex, vec2(fract(p.x + fringe), p.y)).r, 0.8);
        c.b = mix(c.b, texture(inputtex, vec2(fract(p.x - fringe), p.y)).b, 0.8);
        float bandHeight = (syncHeight > 0.0 ? syncHeight : 4.0) / 100.0;
        float edge = abs(fract(uv.y / bandHeight) - 0.5) * 2.0;
        c += vec3(0.8, 0.9, 1.0) * smoothstep(0.96, 1.0, edge) * min(abs(slip) * 6.0, 0.5);
    }
#endif
    fragColor = vec4(clamp(c, 0.0, 1.0), 1.0);
}
