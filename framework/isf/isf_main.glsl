// The main program of an imported ISF filter. The filter's passes ran
// before it into fxIsfOutput (premultiplied, render size). Scope Person
// shows the filtered picture on the subject and the source elsewhere; the
// framework's generic inertia has already displaced frameUV, so the
// filtered picture trails the moving body.
uniform sampler2D fxIsfOutput;
void main()
{
    vec2 here = fxUV0 / maxUV;
    vec4 filtered = texture(fxIsfOutput, clamp(frameUV, 0.0, 1.0));
    float m = maskAt(here);
    fragColor = safePM(mix(safePM(srcPM(here)), filtered, m));
}
