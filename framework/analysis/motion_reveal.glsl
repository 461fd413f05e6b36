#version 410 core
// Reveal history at capture resolution: marks pixels whose 3x3
// neighbourhood changed between the two latest captures, and keeps a trail
// that spreads by two pixels and fades by decay per frame.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform sampler2D histTex;
uniform float thr;
uniform float decay;
uniform float warm;

float luma(vec3 x)
{
	return 0.299 * x.r + 0.587 * x.g + 0.114 * x.b;
}

// Every read is at a texel centre of targets of one size: texel fetches,
// with positions clamped to the target as clamp-to-edge reads would be.
ivec2 lastTexel;

vec4 at(sampler2D tex, ivec2 t)
{
	return texelFetch(tex, clamp(t, ivec2(0), lastTexel), 0);
}

float changed(ivec2 q)
{
	vec4 c = at(curTex, q);
	vec4 p = at(prevTex, q);
	float d = max(abs(luma(c.rgb) - luma(p.rgb)), 0.8 * abs(c.a - p.a));
	return d >= thr ? 1.0 : 0.0;
}

void main()
{
	ivec2 t = ivec2(gl_FragCoord.xy);
	lastTexel = textureSize(curTex, 0) - ivec2(1);
	float n = 0.0;
	for (int j = -1; j <= 1; ++j) {
		for (int i = -1; i <= 1; ++i) {
			n += changed(t + ivec2(i, j));
		}
	}
	float raw = smoothstep(2.5, 5.0, n) * warm;
	float hb = 0.5 * at(histTex, t).r
		+ 0.125 * (at(histTex, t + ivec2(2, 0)).r + at(histTex, t - ivec2(2, 0)).r
			+ at(histTex, t + ivec2(0, 2)).r + at(histTex, t - ivec2(0, 2)).r);
	float h = max(raw, hb * decay);
	fragColor = vec4(h, raw, 0.0, 1.0);
}
