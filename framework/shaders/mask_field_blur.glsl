#version 410 core
// Separable blur of the mask: a 9-tap Gaussian (sigma 2 texels) into g and a
// 15-tap Gaussian at a stride of 3 texels (sigma 12 texels) into b. The
// horizontal draw blurs r into both; the vertical draw blurs g and b. r and a
// pass through.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D src;
uniform vec2 dir;  // one texel along the blur axis
uniform float passIndex;  // 0 horizontal, 1 vertical

void main()
{
	vec4 c = texture(src, uv);
	bool horizontal = passIndex < 0.5;

	float smallSum = 0.0;
	float smallWeight = 0.0;
	for (int i = -4; i <= 4; ++i) {
		float w = exp(-float(i * i) / 8.0);
		vec4 t = texture(src, uv + dir * float(i));
		smallSum += w * (horizontal ? t.r : t.g);
		smallWeight += w;
	}

	float wideSum = 0.0;
	float wideWeight = 0.0;
	for (int i = -7; i <= 7; ++i) {
		float w = exp(-float(i * i) / 32.0);
		vec4 t = texture(src, uv + dir * float(3 * i));
		wideSum += w * (horizontal ? t.r : t.b);
		wideWeight += w;
	}

	fragColor = vec4(c.r, smallSum / smallWeight, wideSum / wideWeight, c.a);
}
