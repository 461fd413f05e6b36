#version 410 core
// Input capture: a copy of the whole input texture with its alpha smoothed
// over time. A pixel that turns almost transparent keeps the previous
// capture's straight colour so that a fading edge does not turn black.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D inputTexture;
uniform sampler2D prevTex;  // the previous capture, of the target's size
uniform float amin;
uniform float warm;

void main()
{
	// The target and the previous capture share one size: their texels
	// line up. So does the input unless the capture is kept below the input's
	// size (reduced render scale), where it is read filtered.
	ivec2 texel = ivec2(gl_FragCoord.xy);
	vec4 p = texelFetch(prevTex, texel, 0);
	vec4 c;
	if (textureSize(inputTexture, 0) == textureSize(prevTex, 0)) {
		c = texelFetch(inputTexture, texel, 0);
	} else {
		c = texture(inputTexture, uv);
	}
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
