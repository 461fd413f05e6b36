#version 410 core
// The filter's last target into the output: straight colour to valid
// premultiplied colour (used when the last pass also keeps a target).
in vec2 uv;
out vec4 fragColor;
uniform sampler2D src;
void main()
{
	vec4 c = texture(src, uv);
	if (any(isnan(c)) || any(isinf(c))) c = vec4(0.0);
	float a = clamp(c.a, 0.0, 1.0);
	fragColor = vec4(clamp(c.rgb, 0.0, 1.0) * a, a);
}
