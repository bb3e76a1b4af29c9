// The background sphere's geometry program: where it shows (only where the
// model left the cleared depth), the direction it shows, for the material
// pass (material.fs) to look up in the environment once per pixel: the
// sphere's own position, with 1e20 in alpha to say the background is there
// (a wireframe leaves most pixels empty: -1e20, as cleared). It writes nothing
// else; the shading pass tells it from the model by its depth of 1.0.

in vec3 vShapePos;

out vec4 surfaceOut;

void main()
{
    surfaceOut = vec4(vShapePos, 1e20);
}
