// The model pass's geometry program for the abstract model: what the material
// pass (material.fs) needs of the surface, and nothing lit. A software renderer
// runs this for every 4 x 4 block each small triangle touches, hidden or not,
// so the environment, the fresnel and the family's look wait for the material
// pass, which runs once per pixel (and writes the "normals" from them). The
// outputs are full-precision targets, so the material comes out bit for bit
// as it would here (the feedback magnifies any rounding).
// Output 0: the view normal, the relief (never far from 0, which tells the
// model's pixels from the background's 1e20 and the cleared -1e20).
// Output 1: the direction to the eye, its z (always above 0) negative where
// glitched; the spectrum level.
// Output 2: the terrace edge (never below 0), negative where drawn as a line.
// The marks go in sign bits, set and read as bits, so the values keep theirs.

in vec3 vViewPos;
in vec3 vViewNormal;
in vec3 vShapePos;
in vec2 vUv;
in float vSpectrum;
in float vGlitch;
in float vRelief;

layout(location = 0) out vec4 surfaceOut;
layout(location = 1) out vec4 viewOut;
layout(location = 2) out float edgeOut;

// The model type is built in here: one program per type (MODEL_TYPE); the
// uniform serves a build without it (model.vs keeps its own).
#ifdef MODEL_TYPE
const int modelType = MODEL_TYPE;
#else
uniform int modelType;         // 0 bloom, 1 torus, 2 twist, 3 shards
#endif

float marked(float positive, bool mark)
{
    return uintBitsToFloat(floatBitsToUint(positive) | (mark ? 0x80000000u : 0u));
}

void main()
{
    vec3 n = normalize(vViewNormal);
    if (modelType == 3) {
        // Faceted shards. A line has no facet: both derivatives run along it,
        // their cross product vanishes, and the smooth normal stays.
        vec3 across = dFdx(vViewPos);
        vec3 down = dFdy(vViewPos);
        vec3 facet = cross(across, down);
        if (dot(facet, facet) > 1e-8 * dot(across, across) * dot(down, down))
            n = normalize(facet);
    }
    vec3 v = normalize(-vViewPos);
    if (dot(n, v) < 0.0)
        n = -n; // lines and open edges show their inner side lit the same way

    bool glitched = vGlitch > 0.5;

    // Drawn as lines, the model shows its grid's latitude rings and a few
    // meridian channels; a line holds v (a ring) or u (a channel) fixed along
    // its length. All hundred rings read as a hatch: only every fourth stays.
    vec2 along = fwidth(vUv);
    bool onRing = along.y < 1e-5;
    bool onChannel = along.x < 1e-5;
    bool line = onRing || onChannel;
    if (line) {
        float ring = vUv.y * 25.0;
        if (!onChannel && abs(ring - round(ring)) > 0.02)
            discard;
    }

    // The shards' bright terrace edges: only they show them (material.fs),
    // so a program built for another type leaves them out.
#if defined(MODEL_TYPE) && MODEL_TYPE != 3
    float edge = 0.0;
#else
    float edge = 1.0 - smoothstep(0.0, 0.02, fract(length(vShapePos) * 7.0));
#endif
    surfaceOut = vec4(n, vRelief);
    viewOut = vec4(v.xy, marked(v.z, glitched), vSpectrum);
    edgeOut = marked(edge, line);
}
