// Deferred shading. Where the model is (depth below 1) its environment-lit
// colour is darkened by the occlusion and lit by one point light; the light
// rides with the camera ("lightpos" is in view space: x right, y up, -z
// ahead). Distance haze starts at the eye's distance from the centre of the
// scene ("eyepos"). Where only the background and particles are, their
// colour passes through. "showSpectrum" draws the spectrum over the picture:
// 1 (and any other non-zero value) as bars along the bottom, 2 as a ring.

in vec2 uv;
out vec4 fragColor;

uniform sampler2D colors;
uniform sampler2D normals;
uniform sampler2D ssao;
uniform sampler2D depth;
uniform sampler2D fftDebug;    // 8-bit spectrum, bins 0..511 on the left half
// The spectrum view is built in: one program per view (SPECTRUM_VIEW 0 off,
// 1 bars, 2 ring); the uniform serves a build without it.
#ifdef SPECTRUM_VIEW
const int showSpectrum = SPECTRUM_VIEW;
#else
uniform int showSpectrum;
#endif
uniform mat4 projection;
uniform vec3 eyepos;
uniform vec3 lightpos;
uniform float lightIntensity;

vec3 viewPosition(vec2 tc, float d)
{
    float z = -projection[3][2] / ((d * 2.0 - 1.0) + projection[2][2]);
    vec2 ndc = tc * 2.0 - 1.0;
    return vec3(ndc.x * -z / projection[0][0], ndc.y * -z / projection[1][1], z);
}

float spectrumLevel(float x)
{
    // x in 0..1 over the audible bins, on a logarithmic scale.
    float bin = exp2(mix(0.0, 9.0, clamp(x, 0.0, 1.0))) - 1.0;
    // Mixed here between two bins, not by the texture filter: llvmpipe rounds
    // a filtered 8-bit read to 8 bits, which moves the bars' tops.
    int below = int(bin);
    return sqrt(mix(texelFetch(fftDebug, ivec2(below, 0), 0).r, texelFetch(fftDebug, ivec2(below + 1, 0), 0).r,
                    bin - float(below)));
}

// Drawn twice, each time only where the depth test lets it through: the
// model's pixels lit (REGION 1: the only ones nearer than the far plane), then
// the others as they are (REGION 0). Without the define one draw does both.
#ifndef REGION
#define REGION 2
#endif

const float BARS = 48.0;

// Where the meter's bars stand across the screen (0..1 over the bars).
float meterX(vec2 p)
{
    return (p.x - 0.08) / 0.84;
}

// The ring's centre-relative position and its angle (0..1 round the circle).
vec2 ringOffset(vec2 p, vec2 size)
{
    return (p - 0.5) * vec2(size.x / size.y, 1.0);
}

float ringAngle(vec2 d)
{
    return atan(d.y, d.x) / 6.2831853 + 0.5;
}

vec3 spectrumBars(vec3 c, vec2 p, vec2 size, float level)
{
    float x = meterX(p);
    float bar = floor(x * BARS);
    float within = fract(x * BARS);
    float base = 0.08;
    float height = level * 0.42;
    float y = p.y - base;
    float gap = step(0.18, within) * step(within, 0.82);
    float body = gap * step(0.0, y) * step(y, height);
    // Segmented like an old meter; the top segment burns.
    float segment = step(0.25, fract(y * size.y / 6.0));
    vec3 cool = vec3(0.35, 0.8, 1.0);
    vec3 hotColor = vec3(1.0, 0.35, 0.2);
    vec3 barColor = mix(cool, hotColor, smoothstep(0.15, 0.42, y));
    vec3 meter = mix(c * 0.45, c, smoothstep(base - 0.02, base + 0.5, p.y)); // a dark bed under the meter
    meter += barColor * body * segment * 1.6;
    meter += barColor * gap * exp(-abs(y - height) * 90.0) * step(0.0, y) * 0.8;
    meter += vec3(0.6) * step(abs(y + 0.012), 0.0015); // base line
    return (x < 0.0 || x > 1.0) ? c : meter;
}

vec3 spectrumRing(vec3 c, vec2 p, vec2 size, float level)
{
    vec2 d = ringOffset(p, size);
    float r = length(d);
    float a = ringAngle(d);
    float inner = 0.22;
    float outer = inner + level * 0.2;
    float spokes = step(0.3, fract(a * 96.0));
    c += vec3(0.4, 0.85, 1.0) * spokes * step(inner, r) * step(r, outer) * 1.4;
    c += vec3(0.8) * exp(-abs(r - inner) * 400.0);
    return c;
}

void main()
{
    // The geometry buffer is the size of this target: read texel by texel.
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    vec4 color = texelFetch(colors, pixel, 0);
    float d = texelFetch(depth, pixel, 0).r;
    vec3 c = color.rgb;
#if REGION == 0
    const bool lit = false;
#elif REGION == 1
    const bool lit = true;
#else
    bool lit = d < 1.0;
#endif

    if (lit) {
        vec4 normalGloss = texelFetch(normals, pixel, 0);
        vec3 n = normalize(normalGloss.xyz + vec3(0.0, 0.0, 1e-6));
        float gloss = clamp(normalGloss.w, 0.0, 1.0);
        vec3 p = viewPosition(uv, d);
        vec3 v = normalize(-p);
        float ao = texture(ssao, uv).r;

        vec3 toLight = lightpos - p;
        float dist2 = max(dot(toLight, toLight), 1e-4);
        vec3 l = toLight * inversesqrt(dist2);
        float falloff = max(lightIntensity, 0.0) / (1.0 + 0.08 * dist2);
        float diffuse = max(dot(n, l), 0.0);
        vec3 h = normalize(l + v);
        float power = mix(12.0, 420.0, gloss);
        float specular = pow(max(dot(n, h), 0.0), power) * (power + 8.0) / 25.0 * gloss;
        vec3 lightColor = vec3(1.0, 0.94, 0.86);

        vec3 ambient = c * mix(0.25, 1.0, ao);
        vec3 direct = lightColor * falloff * (diffuse * (c * 1.6 + vec3(0.04)) + specular) * mix(0.6, 1.0, ao);
        c = ambient + direct;

        // Haze beyond the centre of the scene.
        float centre = max(length(eyepos), 1.0);
        float haze = 1.0 - exp(-max(-p.z - centre, 0.0) * 0.12);
        c = mix(c, vec3(0.01, 0.012, 0.016), clamp(haze, 0.0, 0.85));
    }

    if (showSpectrum != 0) {
        // One spectrum read serves whichever view is on (a software
        // rasteriser works out both): the bar's bins for the meter, the
        // angle's for the ring, with the bass at the bottom.
        vec2 size = vec2(textureSize(colors, 0));
        float mirrored = abs(ringAngle(ringOffset(uv, size)) * 2.0 - 1.0);
        float bar = floor(meterX(uv) * BARS);
        float level = spectrumLevel(showSpectrum == 2 ? 1.0 - mirrored : (bar + 0.5) / BARS);
        c = showSpectrum == 2 ? spectrumRing(c, uv, size, level) : spectrumBars(c, uv, size, level);
    }
    fragColor = vec4(max(c, vec3(0.0)), 1.0);
}
