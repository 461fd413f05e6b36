#version 410 core
// Low-pass of the spring displacement over a small disc (nine taps on a
// golden-angle spiral, radius 0.04 of the picture height), once per frame so
// that big outputs read one texel per pixel.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D physTex;
uniform float aspYX;  // height / width of the output: keeps the disc round

void main()
{
	vec2 sum = vec2(0.0);
	float weightSum = 0.0;
	for (int k = 0; k <= 8; ++k) {
		float a = 2.39996 * float(k);
		float r = k == 0 ? 0.0 : 0.04 * sqrt(float(k) / 8.0);
		vec2 o = vec2(cos(a) * r * aspYX, sin(a) * r);
		float w = k == 0 ? 2.0 : 1.0;
		sum += w * texture(physTex, clamp(uv + o, 0.0, 1.0)).ba;
		weightSum += w;
	}
	fragColor = vec4(sum / weightSum, 0.0, 1.0);
}
