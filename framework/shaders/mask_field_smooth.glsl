#version 410 core
// Vertical half of the separable mask blur, and the temporal smoothing of
// the finished field in the same draw. The blur takes g (9 taps, sigma 2
// texels) and b (15 taps at a stride of 3, sigma 12 texels) of the
// horizontal half along the column; r and a pass through. Then, per channel,
// small changes against the previous field are taken over at the share amin
// per frame, changes above 0.35 at once.
//
// Taps lie on texel centres: one texel fetch each, the row clamped to the
// grid, constant normalised weights (see mask_field_blur.glsl).
in vec2 uv;
out vec4 fragColor;

uniform sampler2D src;      // horizontal half: r mask, g and b blurred along rows, a luma
uniform sampler2D prevTex;  // previous smoothed field
uniform float amin;
uniform float warm;

const float kSmall[5] = float[5](0.204163689, 0.180173823, 0.123831537, 0.0662822453, 0.0276305506);
const float kWide[8] = float[8](0.106115401, 0.102850573, 0.0936465127, 0.080100107, 0.0643622441,
	0.0485831708, 0.0344506267, 0.0229490649);

void main()
{
	ivec2 t = ivec2(gl_FragCoord.xy);
	int last = textureSize(src, 0).y - 1;
	vec4 s = texelFetch(src, t, 0);

	float small = kSmall[0] * s.g;
	for (int i = 1; i <= 4; ++i) {
		small += kSmall[i] * (texelFetch(src, ivec2(t.x, max(t.y - i, 0)), 0).g
			+ texelFetch(src, ivec2(t.x, min(t.y + i, last)), 0).g);
	}
	float wide = kWide[0] * s.b;
	for (int i = 1; i <= 7; ++i) {
		wide += kWide[i] * (texelFetch(src, ivec2(t.x, max(t.y - 3 * i, 0)), 0).b
			+ texelFetch(src, ivec2(t.x, min(t.y + 3 * i, last)), 0).b);
	}
	vec4 c = vec4(s.r, small, wide, s.a);

	vec4 p = texelFetch(prevTex, t, 0);
	vec4 a = clamp(amin + smoothstep(0.06, 0.35, abs(c - p)), 0.0, 1.0);
	fragColor = warm > 0.5 ? p + (c - p) * a : c;
}
