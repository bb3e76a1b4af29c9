// The background sphere's geometry program: where it shows (only where the
// model left the cleared depth), the direction it shows, for the material
// pass to look up in the environment once per pixel. Output 0: the sphere's
// own position, with 1 in alpha to say the background is there (a wireframe
// leaves most pixels empty). Outputs 1 and 2: nothing. Output 3 ("normals"): zero;
// the shading pass tells the background from the model by its depth of 1.0.

in vec3 vShapePos;

layout(location = 0) out vec4 surfaceOut;
layout(location = 1) out vec4 viewOut;
layout(location = 2) out vec4 marksOut;
layout(location = 3) out vec4 normalOut;

void main()
{
    surfaceOut = vec4(vShapePos, 1.0);
    viewOut = vec4(0.0);
    marksOut = vec4(0.0);
    normalOut = vec4(0.0);
}
