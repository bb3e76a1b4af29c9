// The background sphere: its own position (a unit sphere, before the scaling
// by 10 and the offset that MVP holds) is the direction the backdrop shows.

layout(location = 0) in vec3 position;

uniform mat4 MVP;

out vec3 vShapePos;

void main()
{
    vShapePos = position;
    gl_Position = MVP * vec4(position, 1.0);
}
