// Screen-space ambient occlusion at quarter size: for each pixel, points in
// the hemisphere round its view-space normal (radius "rad") are projected with
// "M" and tested against the depth buffer; occluders farther than about
// "rcRadius" in depth from the pixel count less (range check). 1 = open,
// 0 = fully occluded. The pattern rotates over 4 x 4 pixels for the blur.

in vec2 uv;
out vec4 fragColor;

uniform sampler2D colors;
uniform sampler2D normals;
uniform sampler2D dbuffer;
uniform float rad;
uniform float rcRadius;
uniform mat4 M;

const int SAMPLES = 16;

vec3 viewPosition(vec2 tc)
{
    float depth = texture(dbuffer, tc).r;
    float ndcZ = depth * 2.0 - 1.0;
    float z = -M[3][2] / (ndcZ + M[2][2]);
    vec2 ndc = tc * 2.0 - 1.0;
    return vec3(ndc.x * -z / M[0][0], ndc.y * -z / M[1][1], z);
}

void main()
{
    // The model marks itself with alpha 1 in the colours, the background with
    // 0: the background is never occluded, and along the outline, where this
    // quarter-size pixel straddles both, the occlusion fades with the cover.
    float cover = clamp(texture(colors, uv).a, 0.0, 1.0);
    float depth = texture(dbuffer, uv).r;
    vec3 n = texture(normals, uv).xyz;
    if (cover <= 0.0 || depth >= 1.0 || dot(n, n) < 1e-4 || rad <= 0.0) {
        fragColor = vec4(1.0);
        return;
    }
    n = normalize(n);
    vec3 p = viewPosition(uv);

    // One rotation per pixel of a 4 x 4 tile.
    vec2 cell = mod(floor(gl_FragCoord.xy), 4.0);
    float angle = (cell.x * 4.0 + cell.y) * (6.2831853 / 16.0) + cell.y * 0.7;
    vec3 random = vec3(cos(angle), sin(angle), 0.0);
    vec3 tangent = random - n * dot(random, n);
    tangent = dot(tangent, tangent) < 1e-6 ? normalize(cross(n, vec3(0.0, 0.0, 1.0) + vec3(0.01, 0.0, 0.0)))
                                           : normalize(tangent);
    mat3 tbn = mat3(tangent, cross(n, tangent), n);

    float range = max(rcRadius, 0.0);
    float occlusion = 0.0;
    for (int i = 0; i < SAMPLES; ++i) {
        // A spiral over the hemisphere, denser near the pixel.
        float f = (float(i) + 0.5) / float(SAMPLES);
        float around = float(i) * 2.3999632;
        float up = 1.0 - f * 0.9;
        float side = sqrt(1.0 - up * up);
        vec3 k = vec3(cos(around) * side, sin(around) * side, up) * mix(0.12, 1.0, f * f);
        vec3 s = p + tbn * k * rad;

        vec4 projected = M * vec4(s, 1.0);
        vec2 tc = projected.xy / projected.w * 0.5 + 0.5;
        if (any(lessThan(tc, vec2(0.0))) || any(greaterThan(tc, vec2(1.0))))
            continue;
        float sceneZ = viewPosition(tc).z;
        float weight = range > 0.0 ? smoothstep(0.0, 1.0, range / max(abs(p.z - sceneZ), 1e-4)) : 0.0;
        occlusion += (sceneZ >= s.z + 0.02 * rad ? 1.0 : 0.0) * weight;
    }
    float open = 1.0 - occlusion / float(SAMPLES);
    fragColor = vec4(vec3(mix(1.0, open * open, cover)), 1.0);
}
