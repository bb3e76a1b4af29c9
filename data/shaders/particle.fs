#version 330 core
// Particles add light to the geometry buffer's colour and leave its normals
// untouched (additive blending with a zero second output).

in vec2 vCorner;
in vec3 vTint;
in float vFade;

layout(location = 0) out vec4 colorOut;
layout(location = 1) out vec4 normalOut;

uniform sampler2D particleTex;

void main()
{
    vec4 sprite = texture(particleTex, vCorner);
    colorOut = vec4(sprite.rgb * vTint * 1.6, sprite.a * vFade);
    normalOut = vec4(0.0);
}
