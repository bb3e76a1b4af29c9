// One camera-facing sprite per particle record (position and index). The
// cloud breathes and drifts on "iGlobalTime"; each index has its own phase,
// size and colour, so the cloud never moves in step.

layout(location = 0) in vec3 corner;  // unit quad, -0.5..0.5
layout(location = 1) in vec4 record;  // x, y, z, index

uniform mat4 M;
uniform mat4 V;
uniform mat4 P;
uniform float iGlobalTime;

out vec2 vCorner;
out vec3 vTint;
out float vFade;
out float vNear;

// A hash of a whole number in integer arithmetic: every GL gives the same bits,
// where fract(sin(n) * big) scales each driver's own sin error up to the whole
// range and scatters the cloud differently on each.
float hash(float n)
{
    uint x = uint(int(n)) * 747796405u + 2891336453u;
    x = ((x >> ((x >> 28u) + 4u)) ^ x) * 277803737u;
    x = (x >> 22u) ^ x;
    return float(x >> 8u) * (1.0 / 16777216.0);
}

void main()
{
    float index = record.w;
    float t = iGlobalTime;
    float phase = hash(index) * 6.2831;
    float speed = 0.15 + 0.25 * hash(index + 7.0);

    // A slow swirl round the vertical axis plus a wander of its own.
    vec3 p = record.xyz;
    float swirl = t * 0.06 * (1.0 + 0.6 * hash(index + 3.0));
    float cs = cos(swirl), sn = sin(swirl);
    p = vec3(cs * p.x - sn * p.z, p.y, sn * p.x + cs * p.z);
    p += vec3(sin(t * speed + phase), sin(t * speed * 0.8 + phase * 1.7), cos(t * speed * 1.1 + phase * 2.3)) * 0.45;

    vec4 viewPos = V * M * vec4(p, 1.0);
    float distance = -viewPos.z;

    // Most are fine dust, a few are large soft orbs. Near the eye each one
    // opens into a faint out-of-focus disc drifting in front of the scene.
    float big = step(0.92, hash(index + 11.0));
    float size = mix(0.06 + 0.09 * hash(index + 5.0), 0.38, big);
    size *= 0.8 + 0.2 * sin(t * 1.3 + phase);
    vNear = 1.0 - smoothstep(0.7, 2.2, distance);
    size += vNear * 0.24;
    viewPos.xy += corner.xy * size;

    vCorner = corner.xy + 0.5;
    float pick = hash(index + 19.0);
    vTint = pick < 0.75 ? vec3(1.0, 0.93, 0.85) : (pick < 0.9 ? vec3(0.45, 0.8, 1.0) : vec3(1.0, 0.45, 0.3));
    vTint *= mix(1.0, 0.35, big);
    // Fade out right at the eye and far away.
    vFade = smoothstep(0.2, 0.5, distance) * (1.0 - smoothstep(12.0, 22.0, distance));
    gl_Position = P * viewPos;
}
