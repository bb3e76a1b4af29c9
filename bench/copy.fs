#version 330 core
// The yardstick of a full-screen pass: one unfiltered read and one write per
// pixel, into a target of the same size and format as the pass measured.

out vec4 fragColor;

uniform sampler2D inputtex;

void main()
{
    fragColor = texelFetch(inputtex, ivec2(gl_FragCoord.xy), 0);
}
