// Full-screen pass: the quad's corner positions pass straight through; the
// texture coordinate runs from (0, 0) at the bottom left to (1, 1) at the top right.
layout(location = 0) in vec3 position;
out vec2 uv;

void main()
{
    uv = position.xy * 0.5 + 0.5;
    gl_Position = vec4(position, 1.0);
}
