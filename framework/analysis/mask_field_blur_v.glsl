#version 410 core
// Vertical half of the separable mask blur, four rows per fragment: texel
// (x, k) of the targets gets the rows 4k + 0..3 of column x, blurred along
// the column, of the small blur (9 taps, sigma 2 texels) and the wide one
// (15 taps at a stride of 3, sigma 12 texels) of the horizontal half. Its
// inputs are packed by rows with a margin of kMargin texels above and below
// the grid that holds copies of the edge rows (mask_field_mask.glsl), so
// every tap is an unclamped fetch of a packed texel, and each fetch serves
// the taps of four rows. The weighted sums are those of the horizontal half
// (mask_field_blur_sums.glsl).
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

// Defined by mask_field_blur_sums.glsl, which follows this text.
vec4 fxSmallBlur(vec4 centre, vec4 smallLo[4], vec4 smallHi[4]);
vec4 fxWideBlur(vec4 centre, vec4 wideLo[7], vec4 wideHi[7]);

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

	// The rows d texels from this fragment's four are rows(.., d): the taps
	// of the four rows at once.
	vec4 smallLo[4] = vec4[4](rows(sm1, sp0, 3), rows(sm1, sp0, 2), rows(sm1, sp0, 1), rows(sm1, sm1, 0));
	vec4 smallHi[4] = vec4[4](rows(sp0, sp1, 1), rows(sp0, sp1, 2), rows(sp0, sp1, 3), rows(sp1, sp1, 0));
	vec4 wideLo[7] = vec4[7](rows(wm1, wp0, 1), rows(wm2, wm1, 2), rows(wm3, wm2, 3), rows(wm3, wm3, 0),
		rows(wm4, wm3, 1), rows(wm5, wm4, 2), rows(wm6, wm5, 3));
	vec4 wideHi[7] = vec4[7](rows(wp0, wp1, 3), rows(wp1, wp2, 2), rows(wp2, wp3, 1), rows(wp3, wp3, 0),
		rows(wp3, wp4, 3), rows(wp4, wp5, 2), rows(wp5, wp6, 1));
	smallOut = fxSmallBlur(rows(sp0, sp0, 0), smallLo, smallHi);
	wideOut = fxWideBlur(rows(wp0, wp0, 0), wideLo, wideHi);
}
