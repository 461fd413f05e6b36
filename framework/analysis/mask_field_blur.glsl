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
// there); the weighted sums are those of mask_field_blur_sums.glsl.
in vec2 uv;
layout(location = 0) out vec4 smallOut;
layout(location = 1) out vec4 wideOut;

uniform sampler2D src;  // packed mask

// The packed texel d texels along the row from t, clamped to the grid.
vec4 tap(ivec2 t, int d, int last)
{
	return texelFetch(src, ivec2(clamp(t.x + d, 0, last), t.y), 0);
}

// Defined by mask_field_blur_sums.glsl, which follows this text.
vec4 fxSmallBlur(vec4 centre, vec4 smallLo[4], vec4 smallHi[4]);
vec4 fxWideBlur(vec4 centre, vec4 wideLo[7], vec4 wideHi[7]);

void main()
{
	ivec2 t = ivec2(gl_FragCoord.xy);
	int last = textureSize(src, 0).x - 1;
	vec4 s = texelFetch(src, t, 0);

	vec4 smallLo[4], smallHi[4];
	for (int i = 0; i < 4; ++i) {
		smallLo[i] = tap(t, -(i + 1), last);
		smallHi[i] = tap(t, i + 1, last);
	}
	vec4 wideLo[7], wideHi[7];
	for (int i = 0; i < 7; ++i) {
		wideLo[i] = tap(t, -3 * (i + 1), last);
		wideHi[i] = tap(t, 3 * (i + 1), last);
	}
	smallOut = fxSmallBlur(s, smallLo, smallHi);
	wideOut = fxWideBlur(s, wideLo, wideHi);
}
