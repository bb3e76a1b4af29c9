// Blurs the occlusion over the 4 x 4 tile its sample pattern repeats on, so
// the pattern averages out into a smooth term.

in vec2 uv;
out vec4 fragColor;

uniform sampler2D inputtext;

void main()
{
    vec2 texel = 1.0 / vec2(textureSize(inputtext, 0));
    float sum = 0.0;
    for (int y = -2; y < 2; ++y)
        for (int x = -2; x < 2; ++x)
            sum += texture(inputtext, uv + (vec2(x, y) + 0.5) * texel).r;
    fragColor = vec4(vec3(sum / 16.0), 1.0);
}
