#version 410 core
// Motion field on the field grid: r a diffusing, fading trail, g the raw
// luma change since the previous frame, b the luma of this frame.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float sens;
uniform float decay;
uniform float warm;

float luma(vec3 x)
{
	return 0.299 * x.r + 0.587 * x.g + 0.114 * x.b;
}

// Defined by input_coord.glsl, which follows this text.
vec2 fxInputCoord(vec2 p);

void main()
{
	vec2 o = 0.25 * fieldTexel;
	vec2 taps[4] = vec2[4](vec2(-o.x, -o.y), vec2(o.x, -o.y), vec2(-o.x, o.y), vec2(o.x, o.y));
	float lc = 0.0;
	for (int k = 0; k < 4; ++k) {
		lc += luma(texture(inputTexture, fxInputCoord(uv + taps[k])).rgb);
	}
	lc *= 0.25;

	vec4 p = texture(prevTex, uv);
	float t = 0.14 + (0.012 - 0.14) * sens;
	float raw = smoothstep(t, 2.5 * t + 0.02, abs(lc - p.b)) * warm;
	float nb = 0.25 * (texture(prevTex, uv + vec2(fieldTexel.x, 0.0)).r
		+ texture(prevTex, uv - vec2(fieldTexel.x, 0.0)).r
		+ texture(prevTex, uv + vec2(0.0, fieldTexel.y)).r
		+ texture(prevTex, uv - vec2(0.0, fieldTexel.y)).r);
	float history = max(raw, (p.r + (nb - p.r) * 0.5) * decay);
	fragColor = vec4(history, raw, lc, 1.0);
}
