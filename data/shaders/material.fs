// The model pass's material, once per pixel of the frame, from what the
// geometry programs (model.fs, backdrop.fs) left: where the model is, its
// surface lit by the environment, rgb, with alpha 1; where the
// background sphere is, a dark, blurred view of the environment in the
// direction it left, alpha 0 (nothing to occlude); elsewhere nothing. The
// outputs are the geometry buffer's: output 0 "colors", output 1 "normals"
// (the model's view normal and, in alpha, how glossy it is; zero elsewhere).
// A software renderer works out both looks for every pixel; they share one
// environment read, in the direction and at the blur each one needs.

layout(location = 0) out vec4 colorOut;
layout(location = 1) out vec4 normalOut;

uniform sampler2D surface;     // model: view normal, relief; background: direction, 1e20; nothing: -1e20
uniform sampler2D view;        // model: direction to the eye (z negative: glitched), spectrum level
uniform sampler2D edges;       // model: terrace edge (negative: drawn as a line)
uniform sampler2D env;         // equirectangular, 2:1, top row first
uniform mat4 MV;               // the model's view
// The model type is built in: one program per type (MODEL_TYPE); the
// uniform serves a build without it.
#ifdef MODEL_TYPE
const int modelType = MODEL_TYPE;
#else
uniform int modelType;         // 0 bloom, 1 torus, 2 twist, 3 shards
#endif
uniform float fftAmplitude;

// Drawn twice, each time only where the depth test lets it through: the
// model's pixels (REGION 1: the only ones nearer than the far plane), then
// the others, background or nothing (REGION 0), so neither pays for the
// other's look. Without the define one draw works out both for every pixel.
#ifndef REGION
#define REGION 2
#endif

const float PI = 3.14159265;

vec2 equirect(vec3 d)
{
    d = normalize(d);
    return vec2(atan(d.z, d.x) / (2.0 * PI) + 0.5, acos(clamp(d.y, -1.0, 1.0)) / PI);
}

vec3 envAt(vec3 d, float lod)
{
    return textureLod(env, equirect(d), lod).rgb;
}

float luma(vec3 c)
{
    return dot(c, vec3(0.2126, 0.7152, 0.0722));
}

// The backdrop sets the mood, never competes: the environment crushed, cooled
// and darkened, brighter above the horizon.
vec3 backdrop(vec3 c, vec3 direction)
{
    vec3 d = normalize(direction);
    c = mix(vec3(luma(c)), c, 0.6) * vec3(0.8, 0.9, 1.05);
    c = pow(c, vec3(1.8)) * 0.16;
    c /= 1.0 + 3.0 * luma(c); // the studio's lamps glow, never glare
    float horizon = exp(-abs(d.y) * 7.0);
    c += vec3(0.012, 0.016, 0.022) * horizon;
    return c * (0.35 + 0.65 * smoothstep(-0.7, 0.5, d.y));
}

// The marks model.fs leaves in sign bits.
bool marked(float value)
{
    return floatBitsToUint(value) >= 0x80000000u;
}

void main()
{
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    vec4 normalRelief = texelFetch(surface, pixel, 0);
    vec4 eye = texelFetch(view, pixel, 0);
    float edgeMark = texelFetch(edges, pixel, 0).r;
    // What the pixel shows, by the surface's alpha: no depth to read. The
    // model's relief is finite (a line's end may run past its range).
#if REGION == 1
    const bool background = false;
    const bool model = true;
#elif REGION == 0
    bool background = normalRelief.w > 1e19;
    const bool model = false;
#else
    bool background = normalRelief.w > 1e19;
    bool model = !background && normalRelief.w > -1e19;
#endif

    vec3 n = normalRelief.xyz;
    float relief = normalRelief.w;
    vec3 v = vec3(eye.xy, abs(eye.z));
    float spectrum = eye.w;
    float edge = abs(edgeMark);
    bool line = marked(edgeMark);
    bool glitched = marked(eye.z);

    // View space back to world space: the views are rotations and a translation.
    mat3 toWorld = transpose(mat3(MV));
    vec3 nw = toWorld * n;
    vec3 rw = toWorld * reflect(-v, n);

    float nv = clamp(dot(n, v), 0.0, 1.0);
    float rim = 1.0 - nv;
    float rim2 = rim * rim;
    float fresnel = 0.04 + 0.96 * (rim2 * rim2 * rim);

    // Materials per shape family: black chrome, satin graphite, oil film, glass shards.
    vec3 albedo = vec3(0.035, 0.037, 0.042);
    float gloss = 0.9;
    float roughLod = 1.0;
    float metal = 0.65;
    if (modelType == 1) {
        albedo = vec3(0.11, 0.105, 0.1);
        gloss = 0.55;
        roughLod = 3.0;
        metal = 0.45;
    } else if (modelType == 2) {
        gloss = 0.85;
        roughLod = 1.5;
    } else if (modelType == 3) {
        albedo = vec3(0.02, 0.025, 0.03);
        gloss = 1.0;
        roughLod = 0.5;
        metal = 0.8;
    }

    // The relief roughens the hollows; the background is blurred further.
    float lod = roughLod + clamp(-relief * 6.0, 0.0, 2.0);
    vec3 seen = envAt(model ? rw : normalRelief.xyz, model ? lod : 3.2);
    vec3 diffuseLight = envAt(nw, 7.0);
    float reflectance = mix(fresnel, 1.0, metal * 0.5);
    vec3 c = albedo * diffuseLight * 2.0 + seen * reflectance;

    if (modelType == 2) {
        // Thin-film sheen: the hue turns with the viewing angle.
        vec3 film = 0.5 + 0.5 * cos(6.2831 * (vec3(0.0, 0.33, 0.67) + nv * 1.3 + relief));
        c *= mix(vec3(1.0), film * 1.4, 0.6);
    }

    // The spectrum lights the rings it swells.
    float hot = smoothstep(0.25, 0.9, spectrum) * clamp(fftAmplitude * 4.0, 0.0, 1.0);
    c += vec3(0.3, 0.75, 1.0) * hot * (0.4 + 1.6 * rim2);

    if (modelType == 3)
        c += vec3(0.9, 0.95, 1.0) * edge * 0.6; // bright edges on the terraces

    if (glitched) {
        // Broken pieces go dark and burn in scan lines of the accent colour.
        float stripe = step(0.5, fract(gl_FragCoord.y * 0.25));
        c = c * 0.2 + vec3(1.0, 0.42, 0.12) * (0.08 + 0.7 * stripe) * (0.6 + 0.8 * rim2);
        gloss = 0.0;
    }

    if (line) { // the lines that stay glow
        c = c * 0.5 + vec3(0.6, 0.8, 1.0) * (0.45 + 0.9 * rim);
        gloss = 0.2;
    }

    colorOut = model ? vec4(c, 1.0) : (background ? vec4(backdrop(seen, normalRelief.xyz), 0.0) : vec4(0.0));
    normalOut = model ? vec4(n, gloss) : vec4(0.0);
}
