#version 410 core
// Mask pass: reduces the source picture to the field grid. Four taps per
// field texel; r = coverage mask, a = luma of the premultiplied input. b is
// for the motion field, which reads it instead of taking the same four taps
// again: the luma of the premultiplied colour as it is (not divided by
// alpha). The blur overwrites g and b in the finished field.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float maskMode;  // 0 alpha, 1 luma key, 2 full frame
uniform float lumaKey;

// Defined by input_coord.glsl, which follows this text.
vec2 fxInputCoord(vec2 p);

void main()
{
	vec2 o = 0.25 * fieldTexel;
	vec2 taps[4] = vec2[4](vec2(-o.x, -o.y), vec2(o.x, -o.y), vec2(-o.x, o.y), vec2(o.x, o.y));
	int mode = int(maskMode + 0.5);
	float maskSum = 0.0;
	float lumaSum = 0.0;
	float motionLuma = 0.0;
	for (int k = 0; k < 4; ++k) {
		vec2 p = fxInputCoord(uv + taps[k]);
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
	fragColor = vec4(maskSum * 0.25, 0.0, motionLuma * 0.25, lumaSum * 0.25);
}
