#version 410 core
// Horizontal half of the separable mask blur, on the row-packed mask (see
// mask_field_mask.glsl): each fetch carries four rows, which are blurred at
// once. The mask is blurred along the row by a 9-tap Gaussian (sigma 2
// texels) into smallOut and by a 15-tap Gaussian at a stride of 3 texels
// (sigma 12 texels) into wideOut, both packed the same way. The vertical
// half (mask_field_blur_v.glsl) finishes both blurs.
//
// Every tap lies on a texel centre, so each is one texel fetch with its
// column clamped to the grid (what a filtered read with clamp-to-edge gives
// there), and the Gaussian weights (exp(-i*i/8) and exp(-i*i/32)) are literals.
in vec2 uv;
layout(location = 0) out vec4 smallOut;
layout(location = 1) out vec4 wideOut;

uniform sampler2D src;  // packed mask

// The packed texel d texels along the row from t, clamped to the grid.
vec4 tap(ivec2 t, int d, int last)
{
	return texelFetch(src, ivec2(clamp(t.x + d, 0, last), t.y), 0);
}

void main()
{
	ivec2 t = ivec2(gl_FragCoord.xy);
	int last = textureSize(src, 0).x - 1;
	vec4 s = texelFetch(src, t, 0);

	// Weighted sums over the sums of their weights, added in the same order,
	// so that a constant row blurs to exactly itself.
	vec4 small = s;
	float smallWeight = 1.0;
	small += 0.882496903 * (tap(t, -1, last) + tap(t, 1, last));
	smallWeight += 0.882496903 * 2.0;
	small += 0.60653066 * (tap(t, -2, last) + tap(t, 2, last));
	smallWeight += 0.60653066 * 2.0;
	small += 0.324652467 * (tap(t, -3, last) + tap(t, 3, last));
	smallWeight += 0.324652467 * 2.0;
	small += 0.135335283 * (tap(t, -4, last) + tap(t, 4, last));
	smallWeight += 0.135335283 * 2.0;
	vec4 wide = s;
	float wideWeight = 1.0;
	wide += 0.969233234 * (tap(t, -3, last) + tap(t, 3, last));
	wideWeight += 0.969233234 * 2.0;
	wide += 0.882496903 * (tap(t, -6, last) + tap(t, 6, last));
	wideWeight += 0.882496903 * 2.0;
	wide += 0.754839602 * (tap(t, -9, last) + tap(t, 9, last));
	wideWeight += 0.754839602 * 2.0;
	wide += 0.60653066 * (tap(t, -12, last) + tap(t, 12, last));
	wideWeight += 0.60653066 * 2.0;
	wide += 0.457833362 * (tap(t, -15, last) + tap(t, 15, last));
	wideWeight += 0.457833362 * 2.0;
	wide += 0.324652467 * (tap(t, -18, last) + tap(t, 18, last));
	wideWeight += 0.324652467 * 2.0;
	wide += 0.216265167 * (tap(t, -21, last) + tap(t, 21, last));
	wideWeight += 0.216265167 * 2.0;
	smallOut = small / smallWeight;
	wideOut = wide / wideWeight;
}
