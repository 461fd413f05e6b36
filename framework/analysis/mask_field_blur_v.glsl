#version 410 core
// Vertical half of the separable mask blur, four rows per fragment: texel
// (x, k) of the targets gets the rows 4k + 0..3 of column x, blurred along
// the column, of the small blur (9 taps, sigma 2 texels) and the wide one
// (15 taps at a stride of 3, sigma 12 texels) of the horizontal half. Its
// inputs are packed by rows with a margin of kMargin texels above and below
// the grid that holds copies of the edge rows (mask_field_mask.glsl), so
// every tap is an unclamped fetch of a packed texel, and each fetch serves
// the taps of four rows. The weights are those of mask_field_blur.glsl.
in vec2 uv;
layout(location = 0) out vec4 smallOut;
layout(location = 1) out vec4 wideOut;

uniform sampler2D smallTex;  // horizontal half, packed, with the margin
uniform sampler2D wideTex;

const int kMargin = 6;

// The four consecutive rows o, o + 1, o + 2, o + 3 (o = 0..3) of the eight
// rows held by the packed texels lo and hi (the texel after it).
vec4 rows(vec4 lo, vec4 hi, int o)
{
	if (o == 1) return vec4(lo.yzw, hi.x);
	if (o == 2) return vec4(lo.zw, hi.xy);
	if (o == 3) return vec4(lo.w, hi.xyz);
	return lo;
}

void main()
{
	// The input texel of this fragment's four rows, and its neighbours:
	// sN / wN are N texels (4 N rows) below, pN above.
	ivec2 t = ivec2(gl_FragCoord.x, gl_FragCoord.y + float(kMargin));
	vec4 sm1 = texelFetch(smallTex, t + ivec2(0, -1), 0);
	vec4 sp0 = texelFetch(smallTex, t + ivec2(0, 0), 0);
	vec4 sp1 = texelFetch(smallTex, t + ivec2(0, 1), 0);
	vec4 wm6 = texelFetch(wideTex, t + ivec2(0, -6), 0);
	vec4 wm5 = texelFetch(wideTex, t + ivec2(0, -5), 0);
	vec4 wm4 = texelFetch(wideTex, t + ivec2(0, -4), 0);
	vec4 wm3 = texelFetch(wideTex, t + ivec2(0, -3), 0);
	vec4 wm2 = texelFetch(wideTex, t + ivec2(0, -2), 0);
	vec4 wm1 = texelFetch(wideTex, t + ivec2(0, -1), 0);
	vec4 wp0 = texelFetch(wideTex, t + ivec2(0, 0), 0);
	vec4 wp1 = texelFetch(wideTex, t + ivec2(0, 1), 0);
	vec4 wp2 = texelFetch(wideTex, t + ivec2(0, 2), 0);
	vec4 wp3 = texelFetch(wideTex, t + ivec2(0, 3), 0);
	vec4 wp4 = texelFetch(wideTex, t + ivec2(0, 4), 0);
	vec4 wp5 = texelFetch(wideTex, t + ivec2(0, 5), 0);
	vec4 wp6 = texelFetch(wideTex, t + ivec2(0, 6), 0);

	// Weighted sums over the sums of their weights, added in the same order
	// as in the horizontal half, for the four rows at once: rows(.., d) are
	// the rows d texels from this fragment's four.
	vec4 small = rows(sp0, sp0, 0);
	float smallWeight = 1.0;
	small += 0.882496903 * (rows(sm1, sp0, 3) + rows(sp0, sp1, 1));
	smallWeight += 0.882496903 * 2.0;
	small += 0.60653066 * (rows(sm1, sp0, 2) + rows(sp0, sp1, 2));
	smallWeight += 0.60653066 * 2.0;
	small += 0.324652467 * (rows(sm1, sp0, 1) + rows(sp0, sp1, 3));
	smallWeight += 0.324652467 * 2.0;
	small += 0.135335283 * (rows(sm1, sm1, 0) + rows(sp1, sp1, 0));
	smallWeight += 0.135335283 * 2.0;
	vec4 wide = rows(wp0, wp0, 0);
	float wideWeight = 1.0;
	wide += 0.969233234 * (rows(wm1, wp0, 1) + rows(wp0, wp1, 3));
	wideWeight += 0.969233234 * 2.0;
	wide += 0.882496903 * (rows(wm2, wm1, 2) + rows(wp1, wp2, 2));
	wideWeight += 0.882496903 * 2.0;
	wide += 0.754839602 * (rows(wm3, wm2, 3) + rows(wp2, wp3, 1));
	wideWeight += 0.754839602 * 2.0;
	wide += 0.60653066 * (rows(wm3, wm3, 0) + rows(wp3, wp3, 0));
	wideWeight += 0.60653066 * 2.0;
	wide += 0.457833362 * (rows(wm4, wm3, 1) + rows(wp3, wp4, 3));
	wideWeight += 0.457833362 * 2.0;
	wide += 0.324652467 * (rows(wm5, wm4, 2) + rows(wp4, wp5, 2));
	wideWeight += 0.324652467 * 2.0;
	wide += 0.216265167 * (rows(wm6, wm5, 3) + rows(wp5, wp6, 1));
	wideWeight += 0.216265167 * 2.0;
	smallOut = small / smallWeight;
	wideOut = wide / wideWeight;
}
