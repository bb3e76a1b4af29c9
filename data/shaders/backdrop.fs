// The background sphere into the geometry buffer: a dark, blurred view of the
// environment in output 0 (alpha 0: nothing to occlude) and a zero normal in
// output 1; the shading pass tells it from the model by its depth of 1.0. It
// is drawn only where the model left the cleared depth, so it costs one
// environment read per pixel it shows and no more.

in vec3 vShapePos;

layout(location = 0) out vec4 colorOut;
layout(location = 1) out vec4 normalOut;

uniform sampler2D env;         // equirectangular, 2:1, top row first

const float PI = 3.14159265;

vec2 equirect(vec3 d)
{
    d = normalize(d);
    return vec2(atan(d.z, d.x) / (2.0 * PI) + 0.5, acos(clamp(d.y, -1.0, 1.0)) / PI);
}

float luma(vec3 c)
{
    return dot(c, vec3(0.2126, 0.7152, 0.0722));
}

void main()
{
    vec3 c = textureLod(env, equirect(vShapePos), 3.2).rgb;
    vec3 d = normalize(vShapePos);
    // Crushed, cooled and darkened: the backdrop sets the mood, never competes.
    c = mix(vec3(luma(c)), c, 0.6) * vec3(0.8, 0.9, 1.05);
    c = pow(c, vec3(1.8)) * 0.16;
    c /= 1.0 + 3.0 * luma(c); // the studio's lamps glow, never glare
    float horizon = exp(-abs(d.y) * 7.0);
    c += vec3(0.012, 0.016, 0.022) * horizon;
    colorOut = vec4(c * (0.35 + 0.65 * smoothstep(-0.7, 0.5, d.y)), 0.0);
    normalOut = vec4(0.0);
}
