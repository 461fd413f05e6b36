#version 410 core
// The filter's input image: the used part of the (captured) host input,
// cropped to exactly the picture, as straight colour. ISF shaders expect
// straight colour with the origin at the bottom left.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D src;
uniform vec2 maxUV;
void main()
{
	// Kept half a texel inside the used part: a picture scaled up to the
	// pass size would otherwise blend in the host's padding at its edges.
	vec2 halfTexel = 0.5 / vec2(textureSize(src, 0));
	vec4 c = texture(src, clamp(uv * maxUV, halfTexel, max(maxUV - halfTexel, halfTexel)));
	// Host inputs are not always valid premultiplied colour (float inputs
	// may hold anything): keep the result finite and in range.
	if (any(isnan(c)) || any(isinf(c))) c = vec4(0.0);
	float a = clamp(c.a, 0.0, 1.0);
	vec3 rgb = a > 0.0 ? clamp(c.rgb / a, 0.0, 1.0) : vec3(0.0);
	fragColor = vec4(rgb, a);
}
