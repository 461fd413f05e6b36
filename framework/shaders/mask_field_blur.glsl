#version 410 core
// Horizontal half of the separable mask blur: r is blurred along the row by a
// 9-tap Gaussian (sigma 2 texels) into g and by a 15-tap Gaussian at a stride
// of 3 texels (sigma 12 texels) into b; r and a pass through. The vertical
// half (mask_field_smooth.glsl) finishes both blurs.
//
// Every tap lies on a texel centre, so each is one texel fetch with its
// column clamped to the grid (what a filtered read with clamp-to-edge gives
// there), and the weights are the normalised Gaussians as constants.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D src;

// exp(-i*i/8) and exp(-i*i/32), i = 0.., each divided by its kernel's sum.
const float kSmall[5] = float[5](0.204163689, 0.180173823, 0.123831537, 0.0662822453, 0.0276305506);
const float kWide[8] = float[8](0.106115401, 0.102850573, 0.0936465127, 0.080100107, 0.0643622441,
	0.0485831708, 0.0344506267, 0.0229490649);

void main()
{
	ivec2 t = ivec2(gl_FragCoord.xy);
	int last = textureSize(src, 0).x - 1;
	vec4 c = texelFetch(src, t, 0);

	float small = kSmall[0] * c.r;
	for (int i = 1; i <= 4; ++i) {
		small += kSmall[i] * (texelFetch(src, ivec2(max(t.x - i, 0), t.y), 0).r
			+ texelFetch(src, ivec2(min(t.x + i, last), t.y), 0).r);
	}
	float wide = kWide[0] * c.r;
	for (int i = 1; i <= 7; ++i) {
		wide += kWide[i] * (texelFetch(src, ivec2(max(t.x - 3 * i, 0), t.y), 0).r
			+ texelFetch(src, ivec2(min(t.x + 3 * i, last), t.y), 0).r);
	}
	fragColor = vec4(c.r, small, wide, c.a);
}
