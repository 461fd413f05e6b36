#version 410 core
// Mask pass: reduces the source picture to the field grid, four rows of it
// per fragment. Every target is packed by rows: texel (x, k) holds the rows
// 4 (k - kMargin) + 0, 1, 2, 3 of column x in r, g, b and a. The kMargin
// texels above and below the grid hold the rows beyond its edges, which are
// copies of the nearest edge row: the vertical blur then reads clamped
// values without clamping, and one fetch of a packed texel serves four rows.
//
// Each field texel is the mean of four taps of the source: maskOut its
// coverage, lumaOut the luma of the straight colour times alpha (the
// field's a), motionOut the luma of the premultiplied colour as it is (not
// divided by alpha), which the motion field reads instead of taking the
// same taps again.
in vec2 uv;
layout(location = 0) out vec4 maskOut;
layout(location = 1) out vec4 lumaOut;
layout(location = 2) out vec4 motionOut;

uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float maskMode;  // 0 alpha, 1 luma key, 2 full frame
uniform float lumaKey;
uniform int fieldRows;   // rows of the field grid

// Packed texels above and below the grid (24 rows: the wide blur reaches 21).
const int kMargin = 6;

// Defined by input_coord.glsl, which follows this text.
vec2 fxInputCoord(vec2 p);

// Mask, luma and motion luma of the field texel of row `row` (clamped to the
// grid) in the fragment's column.
vec3 reduceTexel(int row, int mode)
{
	vec2 centre = vec2(gl_FragCoord.x * fieldTexel.x, (float(clamp(row, 0, fieldRows - 1)) + 0.5) * fieldTexel.y);
	vec2 o = 0.25 * fieldTexel;
	vec2 taps[4] = vec2[4](vec2(-o.x, -o.y), vec2(o.x, -o.y), vec2(-o.x, o.y), vec2(o.x, o.y));
	float maskSum = 0.0;
	float lumaSum = 0.0;
	float motionLuma = 0.0;
	for (int k = 0; k < 4; ++k) {
		vec2 p = fxInputCoord(centre + taps[k]);
		vec4 c = texture(inputTexture, p);
		vec3 s = c.a > 1e-4 ? c.rgb / c.a : vec3(0.0);
		float y = 0.299 * s.r + 0.587 * s.g + 0.114 * s.b;
		float m = c.a;
		if (mode == 1) {
			m = smoothstep(lumaKey - 0.04, lumaKey + 0.04, y) * (c.a >= 1e-4 ? 1.0 : 0.0);
		} else if (mode == 2) {
			m = 1.0;
		}
		maskSum += m;
		lumaSum += y * c.a;
		motionLuma += 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
	}
	return vec3(maskSum, lumaSum, motionLuma) * 0.25;
}

void main()
{
	int mode = int(maskMode + 0.5);
	int row = 4 * (int(gl_FragCoord.y) - kMargin);
	vec3 r0 = reduceTexel(row, mode);
	vec3 r1 = reduceTexel(row + 1, mode);
	vec3 r2 = reduceTexel(row + 2, mode);
	vec3 r3 = reduceTexel(row + 3, mode);
	maskOut = vec4(r0.x, r1.x, r2.x, r3.x);
	lumaOut = vec4(r0.y, r1.y, r2.y, r3.y);
	motionOut = vec4(r0.z, r1.z, r2.z, r3.z);
}
