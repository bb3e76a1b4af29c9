#version 330 core
// The model pass. model 0: the abstract model, a latitude/longitude grid whose
// texture coordinate (u longitude, v latitude) is reshaped by two superformula
// profiles, then displaced by the relief image and by the music's spectrum.
// model 1: the background sphere, passed through.

layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 texcoord;

uniform mat4 MVP;
uniform mat4 MV;
uniform float iGlobalTime;     // show seconds: the relief drifts with them
uniform float ampliytude;      // relief depth (the model draws with 2.0)
uniform sampler2D disp;        // relief image
uniform sampler2D fft;         // 1024 x 1 spectrum, 8-bit, right half empty
uniform float fftAmplitude;    // spectrum displacement, model units at full level
uniform float fftChannel;      // first spectrum bin the rings read
uniform int model;
uniform int modelType;         // 0 bloom, 1 torus, 2 twist, 3 shards
uniform float a1a, b1a, m1a, n11a, n21a, n31a; // longitude profile
uniform float a2b, b2b, m2b, n12b, n22b, n32b; // latitude profile
uniform int glitcherShitser;   // 0 off; 1 shift, 2 burst, 3 slice
uniform vec3 boxScale;         // glitch box half size
uniform vec3 boxOffset;        // glitch box centre

out vec3 vViewPos;
out vec3 vViewNormal;
out vec3 vShapePos;
out vec2 vUv;
out float vSpectrum;
out float vGlitch;
out float vRelief;

const float PI = 3.14159265;

// A safe power: the profiles take any track value, including 0 and negatives.
float spow(float x, float e)
{
    return pow(max(abs(x), 1e-6), e);
}

// Gielis' superformula.
float superformula(float angle, float a, float b, float m, float n1, float n2, float n3)
{
    float t = m * angle * 0.25;
    float safeA = abs(a) < 1e-4 ? 1e-4 : a;
    float safeB = abs(b) < 1e-4 ? 1e-4 : b;
    float sum = spow(cos(t) / safeA, n2) + spow(sin(t) / safeB, n3);
    float safeN1 = abs(n1) < 1e-3 ? 1e-3 : n1;
    return clamp(spow(sum, -1.0 / safeN1), 0.0, 4.0);
}

float spectrumAt(float v)
{
    // Rings from the equator outwards read successive bins from fftChannel up.
    float bin = clamp(fftChannel, 0.0, 495.0) + abs(v - 0.5) * 32.0;
    float level = textureLod(fft, vec2((bin + 0.5) / 1024.0, 0.5), 0.0).r;
    return sqrt(level);
}

// The shape without relief, and the point it swells away from.
vec3 shape(vec2 uv, out vec3 centre)
{
    float theta = (uv.x * 2.0 - 1.0) * PI;
    float phi = (uv.y - 0.5) * PI;
    if (modelType == 2)
        theta += sin(phi * 2.0) * 1.1; // a slow screw along the axis
    float r1 = superformula(theta, a1a, b1a, m1a, n11a, n21a, n31a);
    centre = vec3(0.0);
    if (modelType == 1) {
        // Torus: the latitude profile becomes the tube, round the whole circle.
        float tubeAngle = phi * 2.0;
        float r2 = superformula(tubeAngle, a2b, b2b, m2b, n12b, n22b, n32b);
        float ring = 0.8 * r1;
        vec3 around = vec3(cos(theta), 0.0, sin(theta));
        centre = around * ring;
        return centre + (around * cos(tubeAngle) + vec3(0.0, sin(tubeAngle), 0.0)) * r2 * 0.42;
    }
    float r2 = superformula(phi, a2b, b2b, m2b, n12b, n22b, n32b);
    vec3 p = vec3(r1 * cos(theta) * r2 * cos(phi), r2 * sin(phi), r1 * sin(theta) * r2 * cos(phi));
    if (modelType == 3) {
        // Shards: the radius falls into terraces.
        float r = length(p);
        p *= (floor(r * 7.0) / 7.0 + 0.6 / 7.0) / max(r, 1e-4);
    }
    return p;
}

float relief(vec2 uv)
{
    // The image tiles, so whole repeats keep the seam's duplicate vertices
    // together; the caller fades the relief out at the poles. The relief
    // drifts slowly round the shape, one tile a minute; the offset wraps at a
    // whole tile, so it stays precise however long the show runs.
    float drift = mod(iGlobalTime, 60.0) / 60.0 * 0.25;
    return textureLod(disp, (uv + vec2(drift, 0.0)) * vec2(4.0, 2.0), 0.0).r - 0.5;
}

vec3 surface(vec2 uv, out float spectrumLevel, out float reliefLevel)
{
    vec3 centre;
    vec3 p = shape(uv, centre);
    float fade = sin(clamp(uv.y, 0.0, 1.0) * PI);
    reliefLevel = relief(uv) * fade;
    spectrumLevel = spectrumAt(uv.y);
    float swell = ampliytude * reliefLevel * 0.045 + fftAmplitude * spectrumLevel * 0.5;
    return p + (p - centre) * swell;
}

void main()
{
    vUv = texcoord;
    if (model == 1) {
        vShapePos = position;
        vViewPos = position;
        vViewNormal = vec3(0.0);
        vSpectrum = 0.0;
        vGlitch = 0.0;
        vRelief = 0.0;
        gl_Position = MVP * vec4(position, 1.0);
        return;
    }

    float level, reliefLevel, unused1, unused2;
    vec3 p = surface(texcoord, level, reliefLevel);

    // Finite-difference normal of the displaced surface (forward steps: three
    // evaluations a vertex); the latitude is kept off the poles so the
    // longitude step never collapses.
    const float e = 1.0 / 512.0;
    vec2 at = vec2(texcoord.x, clamp(texcoord.y, 2.0 * e, 1.0 - 2.0 * e));
    vec3 base = at == texcoord ? p : surface(at, unused1, unused2);
    vec3 du = surface(at + vec2(e, 0.0), unused1, unused2) - base;
    vec3 dv = surface(at + vec2(0.0, e), unused1, unused2) - base;
    vec3 n = cross(dv, du);
    float len = length(n);
    n = len > 1e-12 ? n / len : normalize(p + vec3(0.0, 1e-4, 0.0));

    // The glitch box: what falls inside it breaks away.
    vGlitch = 0.0;
    if (glitcherShitser != 0) {
        vec3 halfSize = max(abs(boxScale), vec3(1e-4));
        vec3 q = (p - boxOffset) / halfSize;
        if (all(lessThan(abs(q), vec3(1.0)))) {
            vGlitch = 1.0;
            if (glitcherShitser == 2) {
                p += n * (0.25 + 0.5 * fract(sin(dot(floor(q * 4.0), vec3(12.9898, 78.233, 37.719))) * 43758.5453));
            } else if (glitcherShitser == 3) {
                float band = floor((p.y - boxOffset.y) / halfSize.y * 6.0);
                p.x += (fract(sin(band * 91.7) * 4375.85) - 0.5) * halfSize.x * 1.2;
            } else {
                p = floor(p * 9.0 + 0.5) / 9.0 + vec3(halfSize.x * 0.35, 0.0, -halfSize.z * 0.2);
            }
        }
    }

    vShapePos = p;
    vSpectrum = level;
    vRelief = reliefLevel;
    vec4 viewPos = MV * vec4(p, 1.0);
    vViewPos = viewPos.xyz;
    vViewNormal = mat3(MV) * n;
    gl_Position = MVP * vec4(p, 1.0);
}
