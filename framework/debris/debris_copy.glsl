#version 410 core
// The debris composite where no piece can reach: the effect output as the
// composite gives it when it draws nothing, valid premultiplied colour. The
// pixel is placed by its window position exactly as in the composite.
out vec4 fragColor;

uniform sampler2D fxTex;  // effect output (premultiplied), render size
uniform vec4 outRect;     // the output's lower-left pixel (x, y), width, height

float finite0(float v) { return (isnan(v) || isinf(v)) ? 0.0 : v; }

void main()
{
	vec2 uv = (gl_FragCoord.xy - outRect.xy) / outRect.zw;
	vec4 o = texture(fxTex, uv);
	float a = clamp(finite0(o.a), 0.0, 1.0);
	fragColor = vec4(clamp(vec3(finite0(o.r), finite0(o.g), finite0(o.b)), 0.0, a), a);
}
