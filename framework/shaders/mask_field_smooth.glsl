#version 410 core
// Vertical half of the separable mask blur, and the temporal smoothing of
// the finished field in the same draw. The blur takes g (9 taps, sigma 2
// texels) and b (15 taps at a stride of 3, sigma 12 texels) of the
// horizontal half along the column; r and a pass through. Then, per channel,
// small changes against the previous field are taken over at the share amin
// per frame, changes above 0.35 at once.
//
// Taps lie on texel centres: one texel fetch each, the row clamped to the
// grid, the normalised Gaussian weights as literals (see mask_field_blur.glsl).
in vec2 uv;
out vec4 fragColor;

uniform sampler2D src;      // horizontal half: r mask, g and b blurred along rows, a luma
uniform sampler2D prevTex;  // previous smoothed field
uniform float amin;
uniform float warm;

// The texel d texels along the column from t, clamped to the grid (what a
// filtered read with clamp-to-edge gives at a texel centre).
vec4 tap(ivec2 t, int d, int last)
{
	return texelFetch(src, ivec2(t.x, clamp(t.y + d, 0, last)), 0);
}

void main()
{
	ivec2 t = ivec2(gl_FragCoord.xy);
	int last = textureSize(src, 0).y - 1;
	vec4 s = texelFetch(src, t, 0);

	float small = 0.204163689 * s.g;
	small += 0.180173823 * (tap(t, -1, last).g + tap(t, 1, last).g);
	small += 0.123831537 * (tap(t, -2, last).g + tap(t, 2, last).g);
	small += 0.0662822453 * (tap(t, -3, last).g + tap(t, 3, last).g);
	small += 0.0276305506 * (tap(t, -4, last).g + tap(t, 4, last).g);
	float wide = 0.106115401 * s.b;
	wide += 0.102850573 * (tap(t, -3, last).b + tap(t, 3, last).b);
	wide += 0.0936465127 * (tap(t, -6, last).b + tap(t, 6, last).b);
	wide += 0.080100107 * (tap(t, -9, last).b + tap(t, 9, last).b);
	wide += 0.0643622441 * (tap(t, -12, last).b + tap(t, 12, last).b);
	wide += 0.0485831708 * (tap(t, -15, last).b + tap(t, 15, last).b);
	wide += 0.0344506267 * (tap(t, -18, last).b + tap(t, 18, last).b);
	wide += 0.0229490649 * (tap(t, -21, last).b + tap(t, 21, last).b);
	vec4 c = vec4(s.r, small, wide, s.a);

	vec4 p = texelFetch(prevTex, t, 0);
	vec4 a = clamp(amin + smoothstep(0.06, 0.35, abs(c - p)), 0.0, 1.0);
	fragColor = warm > 0.5 ? p + (c - p) * a : c;
}
