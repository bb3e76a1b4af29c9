// The model pass: the abstract model, a latitude/longitude grid whose
// texture coordinate (u longitude, v latitude) is reshaped by two superformula
// profiles, then displaced by the relief image and by the music's spectrum.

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

// Sine and cosine of x as (sin x, cos x), good to a few float steps on every
// GL: a GL's own may be as coarse as its API allows (SwiftShader's are off by
// up to 2e-4), and the shards' terraces and the normal's small steps magnify
// that. x less its nearest whole quarter turns (the quarter turn in two parts,
// so the remainder keeps its precision), then Cephes' polynomials on what is
// left, within an eighth of a turn either way.
vec2 sinCos(float x)
{
    float quarters = floor(x * 0.63661977 + 0.5);
    float r = (x - quarters * 1.57079637) - quarters * -4.37113900e-8;
    float r2 = r * r;
    float s = r + r * r2 * (-1.6666654611e-1 + r2 * (8.3321608736e-3 + r2 * -1.9515295891e-4));
    float c = 1.0 - 0.5 * r2 +
              r2 * r2 * (4.166664568298827e-2 + r2 * (-1.388731625493765e-3 + r2 * 2.443315711809948e-5));
    float quadrant = quarters - 4.0 * floor(quarters * 0.25);
    return quadrant == 0.0 ? vec2(s, c)
         : quadrant == 1.0 ? vec2(c, -s)
         : quadrant == 2.0 ? vec2(-s, -c)
                           : vec2(-c, s);
}

// The glitch's pieces break away by a hash in integer arithmetic, the same on
// every GL (a sin-based hash differs from driver to driver).
float cellHash(uint x)
{
    x = x * 747796405u + 2891336453u;
    x = ((x >> ((x >> 28u) + 4u)) ^ x) * 277803737u;
    x = (x >> 22u) ^ x;
    return float(x >> 8u) * (1.0 / 16777216.0);
}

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
    vec2 sc = sinCos(t);
    float sum = spow(sc.y / safeA, n2) + spow(sc.x / safeB, n3);
    float safeN1 = abs(n1) < 1e-3 ? 1e-3 : n1;
    return clamp(spow(sum, -1.0 / safeN1), 0.0, 4.0);
}

float spectrumAt(float v)
{
    // Rings from the equator outwards read successive bins from fftChannel up.
    float bin = clamp(fftChannel, 0.0, 495.0) + abs(v - 0.5) * 32.0;
    // Between two bins the level is mixed here, not by the texture filter:
    // llvmpipe rounds a filtered 8-bit read to 8 bits, and the normal's step
    // to the next ring (a sixteenth of a bin) would read that rounding.
    int below = int(bin);
    float level = mix(texelFetch(fft, ivec2(below, 0), 0).r, texelFetch(fft, ivec2(below + 1, 0), 0).r,
                      bin - float(below));
    return sqrt(level);
}

// Longitude and latitude of a texture coordinate; the twist screws the
// longitude along the axis.
float latitudeOf(float v)
{
    return (v - 0.5) * PI;
}

float longitudeOf(float u, float phi)
{
    float theta = (u * 2.0 - 1.0) * PI;
    return modelType == 2 ? theta + sinCos(phi * 2.0).x * 1.1 : theta;
}

float longitudeRadius(float theta)
{
    return superformula(theta, a1a, b1a, m1a, n11a, n21a, n31a);
}

// The torus takes the latitude profile round the whole tube.
float latitudeRadius(float phi)
{
    return superformula(modelType == 1 ? phi * 2.0 : phi, a2b, b2b, m2b, n12b, n22b, n32b);
}

// The shape without relief at these angles and profile radii, and the point
// it swells away from. Every family is worked out and one is chosen: a
// software renderer runs both sides of a branch anyway.
vec3 shape(float theta, float phi, float r1, float r2, out vec3 centre)
{
    vec2 scTheta = sinCos(theta);
    vec3 around = vec3(scTheta.y, 0.0, scTheta.x);
    // Torus: the latitude profile becomes the tube, round the whole circle.
    vec3 ringCentre = around * (0.8 * r1);
    float tubeAngle = phi * 2.0;
    vec2 scTube = sinCos(tubeAngle);
    vec3 torus = ringCentre + (around * scTube.y + vec3(0.0, scTube.x, 0.0)) * r2 * 0.42;
    vec2 scPhi = sinCos(phi);
    vec3 p = vec3(r1 * around.x * r2 * scPhi.y, r2 * scPhi.x, r1 * around.z * r2 * scPhi.y);
    // Shards: the radius falls into terraces.
    float r = length(p);
    vec3 shards = p * ((floor(r * 7.0) / 7.0 + 0.6 / 7.0) / max(r, 1e-4));
    centre = modelType == 1 ? ringCentre : vec3(0.0);
    return modelType == 1 ? torus : (modelType == 3 ? shards : p);
}

float relief(vec2 uv)
{
    // The image tiles, so whole repeats keep the seam's duplicate vertices
    // together; the caller fades the relief out at the poles. The relief
    // drifts slowly round the shape, one tile a minute; the offset wraps at a
    // whole tile, so it stays precise however long the show runs.
    float drift = mod(iGlobalTime, 60.0) / 60.0 * 0.25;
    // The four texels round the point, mixed here as the texture filter
    // would: llvmpipe rounds a filtered 8-bit read to 8 bits, and the normal
    // takes small differences of the relief. The point lies above -1 texel,
    // so adding a whole tile makes every index positive before it wraps.
    ivec2 size = textureSize(disp, 0);
    vec2 texel = (uv + vec2(drift, 0.0)) * vec2(4.0, 2.0) * vec2(size) - 0.5;
    vec2 corner = floor(texel);
    vec2 f = texel - corner;
    ivec2 low = ivec2(corner) + size;
    ivec2 high = (low + 1) % size;
    low %= size;
    float below = mix(texelFetch(disp, low, 0).r, texelFetch(disp, ivec2(high.x, low.y), 0).r, f.x);
    float above = mix(texelFetch(disp, ivec2(low.x, high.y), 0).r, texelFetch(disp, high, 0).r, f.x);
    return mix(below, above, f.y) - 0.5;
}

float reliefFade(float v)
{
    return sinCos(clamp(v, 0.0, 1.0) * PI).x;
}

// The shape swollen by its relief and by the spectrum of its ring.
vec3 displaced(vec3 p, vec3 centre, float reliefLevel, float spectrumLevel)
{
    float swell = ampliytude * reliefLevel * 0.045 + fftAmplitude * spectrumLevel * 0.5;
    return p + (p - centre) * swell;
}

void main()
{
    vUv = texcoord;

    // The surface at this vertex and one step along each direction, for a
    // finite-difference normal; near the poles the steps start from a
    // latitude kept off them, so the longitude step never collapses. A step
    // along the longitude keeps the latitude, its profile radius and its
    // spectrum ring, so only what changes is worked out again. At a pole
    // vertex the surface takes the pole's own latitude and profile; its
    // longitude there only multiplies a zero.
    const float e = 1.0 / 512.0;
    vec2 at = vec2(texcoord.x, clamp(texcoord.y, 2.0 * e, 1.0 - 2.0 * e));
    float phiHere = latitudeOf(texcoord.y);
    float phiAt = latitudeOf(at.y);
    float phiUp = latitudeOf(at.y + e);
    float thetaAt = longitudeOf(at.x, phiAt);
    float thetaAlong = longitudeOf(at.x + e, phiAt);
    float thetaUp = longitudeOf(at.x, phiUp);
    float r1At = longitudeRadius(thetaAt);
    float r1Along = longitudeRadius(thetaAlong);
    float r1Up = longitudeRadius(thetaUp);
    float r2Here = latitudeRadius(phiHere);
    float r2At = latitudeRadius(phiAt);
    float r2Up = latitudeRadius(phiUp);
    float level = spectrumAt(at.y);
    float levelUp = spectrumAt(at.y + e);
    float reliefAt = relief(at);
    float reliefLevel = reliefAt * reliefFade(texcoord.y);

    vec3 centreHere, centreAt, centreAlong, centreUp;
    vec3 shapeHere = shape(thetaAt, phiHere, r1At, r2Here, centreHere);
    vec3 shapeAt = shape(thetaAt, phiAt, r1At, r2At, centreAt);
    vec3 shapeAlong = shape(thetaAlong, phiAt, r1Along, r2At, centreAlong);
    vec3 shapeUp = shape(thetaUp, phiUp, r1Up, r2Up, centreUp);
    vec3 p = displaced(shapeHere, centreHere, reliefLevel, level);
    vec3 base = displaced(shapeAt, centreAt, reliefAt * reliefFade(at.y), level);
    vec3 du = displaced(shapeAlong, centreAlong, relief(at + vec2(e, 0.0)) * reliefFade(at.y), level) - base;
    vec3 dv = displaced(shapeUp, centreUp, relief(at + vec2(0.0, e)) * reliefFade(at.y + e), levelUp) - base;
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
                ivec3 cell = ivec3(floor(q * 4.0));
                p += n * (0.25 + 0.5 * cellHash(uint(cell.x) * 73856093u ^ uint(cell.y) * 19349663u ^ uint(cell.z) * 83492791u));
            } else if (glitcherShitser == 3) {
                float band = floor((p.y - boxOffset.y) / halfSize.y * 6.0);
                p.x += (cellHash(uint(int(band))) - 0.5) * halfSize.x * 1.2;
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
