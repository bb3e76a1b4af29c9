// The model pass into the geometry buffer. Output 0 ("colors"): the surface
// lit by the environment, rgb, with alpha 1 on the model. Output 1
// ("normals"): the view-space normal and, in alpha, how glossy the surface is.
// The background sphere has a program of its own (backdrop.fs).

in vec3 vViewPos;
in vec3 vViewNormal;
in vec3 vShapePos;
in vec2 vUv;
in float vSpectrum;
in float vGlitch;
in float vRelief;

layout(location = 0) out vec4 colorOut;
layout(location = 1) out vec4 normalOut;

uniform mat4 MV;
uniform sampler2D env;         // equirectangular, 2:1, top row first
uniform int modelType;
uniform float iGlobalTime;
uniform int glitcherShitser;
uniform float fftAmplitude;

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

void main()
{
    vec3 n = normalize(vViewNormal);
    if (modelType == 3)
        n = normalize(cross(dFdx(vViewPos), dFdy(vViewPos))); // faceted shards
    vec3 v = normalize(-vViewPos);
    if (dot(n, v) < 0.0)
        n = -n; // lines and open edges show their inner side lit the same way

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

    // The relief roughens the hollows.
    float lod = roughLod + clamp(-vRelief * 6.0, 0.0, 2.0);
    vec3 seen = envAt(rw, lod);
    vec3 diffuseLight = envAt(nw, 7.0);
    float reflectance = mix(fresnel, 1.0, metal * 0.5);
    vec3 c = albedo * diffuseLight * 2.0 + seen * reflectance;

    if (modelType == 2) {
        // Thin-film sheen: the hue turns with the viewing angle.
        vec3 film = 0.5 + 0.5 * cos(6.2831 * (vec3(0.0, 0.33, 0.67) + nv * 1.3 + vRelief));
        c *= mix(vec3(1.0), film * 1.4, 0.6);
    }

    // The spectrum lights the rings it swells.
    float hot = smoothstep(0.25, 0.9, vSpectrum) * clamp(fftAmplitude * 4.0, 0.0, 1.0);
    c += vec3(0.3, 0.75, 1.0) * hot * (0.4 + 1.6 * rim2);

    if (modelType == 3) {
        // Bright edges on the terraces.
        float edge = 1.0 - smoothstep(0.0, 0.02, fract(length(vShapePos) * 7.0));
        c += vec3(0.9, 0.95, 1.0) * edge * 0.6;
    }

    if (vGlitch > 0.5) {
        // Broken pieces go dark and burn in scan lines of the accent colour.
        float stripe = step(0.5, fract(gl_FragCoord.y * 0.25));
        c = c * 0.2 + vec3(1.0, 0.42, 0.12) * (0.08 + 0.7 * stripe) * (0.6 + 0.8 * rim2);
        gloss = 0.0;
    }

    // Drawn as lines, the model shows its grid's latitude rings and a few
    // meridian channels; a line holds v (a ring) or u (a channel) fixed along
    // its length. All hundred rings read as a hatch: only every fourth stays,
    // and the lines that stay glow.
    vec2 along = fwidth(vUv);
    bool onRing = along.y < 1e-5;
    bool onChannel = along.x < 1e-5;
    if (onRing || onChannel) {
        float ring = vUv.y * 25.0;
        if (!onChannel && abs(ring - round(ring)) > 0.02)
            discard;
        c = c * 0.5 + vec3(0.6, 0.8, 1.0) * (0.45 + 0.9 * rim);
        gloss = 0.2;
    }

    colorOut = vec4(c, 1.0);
    normalOut = vec4(n, gloss);
}
