#version 410 core
// Input capture: a copy of the whole input texture with its alpha smoothed
// over time. A pixel that turns almost transparent keeps the previous
// capture's straight colour so that a fading edge does not turn black.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;

void main()
{
	vec4 c = texture(inputTexture, uv);
	vec4 p = texture(prevTex, uv);
	float k = clamp(amin + smoothstep(0.1, 0.45, abs(c.a - p.a)), 0.0, 1.0);
	float as = warm > 0.5 ? p.a + (c.a - p.a) * k : c.a;
	vec3 s = vec3(0.0);
	if (c.a > 0.02) {
		s = c.rgb / c.a;
	} else if (p.a > 1e-3) {
		s = p.rgb / p.a;
	}
	fragColor = vec4(s * as, as);
}
