#define FX_PRE 1
vec2 fxUV = vec2(0.0);
vec2 fxUV0 = vec2(0.0);
vec2 frameUV = vec2(0.0);
uniform sampler2D revealField;
