// Particles add light to the geometry buffer's colour and leave its normals
// untouched (additive blending with a zero second output).

in vec2 vCorner;
in vec3 vTint;
in float vFade;
in float vNear;

layout(location = 0) out vec4 colorOut;
layout(location = 1) out vec4 normalOut;

uniform sampler2D particleTex;

void main()
{
    vec4 sprite = texture(particleTex, vCorner);
    // Out of focus: a soft disc with a brighter rim, faint, for the near ones.
    float r = length(vCorner - 0.5) * 2.0;
    float disc = (1.0 - smoothstep(0.82, 1.0, r)) * (0.55 + 0.45 * smoothstep(0.5, 0.92, r));
    vec4 near = vec4(vec3(disc), disc * 0.28);
    vec4 glow = mix(sprite, near, vNear);
    colorOut = vec4(glow.rgb * vTint * 1.6, glow.a * vFade);
    normalOut = vec4(0.0);
}
