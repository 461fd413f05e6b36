#version 410 core
// Horizontal half of the separable mask blur: r is blurred along the row by a
// 9-tap Gaussian (sigma 2 texels) into g and by a 15-tap Gaussian at a stride
// of 3 texels (sigma 12 texels) into b; r and a pass through. The vertical
// half (mask_field_smooth.glsl) finishes both blurs.
//
// Every tap lies on a texel centre, so each is one texel fetch with its
// column clamped to the grid (what a filtered read with clamp-to-edge gives
// there), and the weights are the normalised Gaussians (exp(-i*i/8) and
// exp(-i*i/32) over their sums) as literals.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D src;

// The texel d texels along the row from t, clamped to the grid (what a
// filtered read with clamp-to-edge gives at a texel centre).
vec4 tap(ivec2 t, int d, int last)
{
	return texelFetch(src, ivec2(clamp(t.x + d, 0, last), t.y), 0);
}

void main()
{
	ivec2 t = ivec2(gl_FragCoord.xy);
	int last = textureSize(src, 0).x - 1;
	vec4 s = texelFetch(src, t, 0);

	float small = 0.204163689 * s.r;
	small += 0.180173823 * (tap(t, -1, last).r + tap(t, 1, last).r);
	small += 0.123831537 * (tap(t, -2, last).r + tap(t, 2, last).r);
	small += 0.0662822453 * (tap(t, -3, last).r + tap(t, 3, last).r);
	small += 0.0276305506 * (tap(t, -4, last).r + tap(t, 4, last).r);
	float wide = 0.106115401 * s.r;
	wide += 0.102850573 * (tap(t, -3, last).r + tap(t, 3, last).r);
	wide += 0.0936465127 * (tap(t, -6, last).r + tap(t, 6, last).r);
	wide += 0.080100107 * (tap(t, -9, last).r + tap(t, 9, last).r);
	wide += 0.0643622441 * (tap(t, -12, last).r + tap(t, 12, last).r);
	wide += 0.0485831708 * (tap(t, -15, last).r + tap(t, 15, last).r);
	wide += 0.0344506267 * (tap(t, -18, last).r + tap(t, 18, last).r);
	wide += 0.0229490649 * (tap(t, -21, last).r + tap(t, 21, last).r);
	fragColor = vec4(s.r, small, wide, s.a);
}
