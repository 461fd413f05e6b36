#version 410 core
// Low-pass of the spring displacement over a small disc (nine taps on a
// golden-angle spiral, radius 0.04 of the picture height, the centre
// weighted twice), once per frame on the field grid, so that the main pass
// reads one texel per pixel.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D physTex;
uniform float aspYX;  // height / width of the output: keeps the disc round

// The taps k = 1..8, at angle 2.39996 k and radius 0.04 sqrt(k / 8) in units
// of the picture height, are literals below (x still scaled by aspYX).
vec2 tap(vec2 o)
{
	return texture(physTex, clamp(uv + vec2(o.x * aspYX, o.y), 0.0, 1.0)).ba;
}

void main()
{
	vec2 sum = 2.0 * texelFetch(physTex, ivec2(gl_FragCoord.xy), 0).ba;
	sum += tap(vec2(-0.0104279398, 0.00955290903));
	sum += tap(vec2(0.0017483858, -0.0199234321));
	sum += tap(vec2(0.0149038358, 0.0194390246));
	sum += tap(vec2(-0.027851967, -0.00492624971));
	sum += tap(vec2(0.0266816111, -0.0169732622));
	sum += tap(vec2(-0.00899230865, 0.0334535258));
	sum += tap(vec2(-0.0172463124, -0.0332048898));
	sum += tap(vec2(0.0375732064, 0.0137205744));
	fragColor = vec4(sum * 0.1, 0.0, 1.0);
}
