#version 410 core
// Vertical half of the separable mask blur, and the temporal smoothing of
// the finished field in the same draw. The blur takes g (9 taps, sigma 2
// texels) and b (15 taps at a stride of 3, sigma 12 texels) of the
// horizontal half along the column; r and a pass through. Then, per channel,
// small changes against the previous field are taken over at the share amin
// per frame, changes above 0.35 at once.
//
// Taps lie on texel centres: one texel fetch each, the row clamped to the
// grid, the Gaussian weights as literals (see mask_field_blur.glsl).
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

	// Weighted sums over the sums of their weights, added in the same order,
	// so that a constant row blurs to exactly itself.
	float small = s.g;
	float smallWeight = 1.0;
	small += 0.882496903 * (tap(t, -1, last).g + tap(t, 1, last).g);
	smallWeight += 0.882496903 * 2.0;
	small += 0.60653066 * (tap(t, -2, last).g + tap(t, 2, last).g);
	smallWeight += 0.60653066 * 2.0;
	small += 0.324652467 * (tap(t, -3, last).g + tap(t, 3, last).g);
	smallWeight += 0.324652467 * 2.0;
	small += 0.135335283 * (tap(t, -4, last).g + tap(t, 4, last).g);
	smallWeight += 0.135335283 * 2.0;
	float wide = s.b;
	float wideWeight = 1.0;
	wide += 0.969233234 * (tap(t, -3, last).b + tap(t, 3, last).b);
	wideWeight += 0.969233234 * 2.0;
	wide += 0.882496903 * (tap(t, -6, last).b + tap(t, 6, last).b);
	wideWeight += 0.882496903 * 2.0;
	wide += 0.754839602 * (tap(t, -9, last).b + tap(t, 9, last).b);
	wideWeight += 0.754839602 * 2.0;
	wide += 0.60653066 * (tap(t, -12, last).b + tap(t, 12, last).b);
	wideWeight += 0.60653066 * 2.0;
	wide += 0.457833362 * (tap(t, -15, last).b + tap(t, 15, last).b);
	wideWeight += 0.457833362 * 2.0;
	wide += 0.324652467 * (tap(t, -18, last).b + tap(t, 18, last).b);
	wideWeight += 0.324652467 * 2.0;
	wide += 0.216265167 * (tap(t, -21, last).b + tap(t, 21, last).b);
	wideWeight += 0.216265167 * 2.0;
	vec4 c = vec4(s.r, small / smallWeight, wide / wideWeight, s.a);

	vec4 p = texelFetch(prevTex, t, 0);
	vec4 a = clamp(amin + smoothstep(0.06, 0.35, abs(c - p)), 0.0, 1.0);
	fragColor = warm > 0.5 ? p + (c - p) * a : c;
}
