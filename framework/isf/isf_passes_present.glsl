#version 410 core
// The filter's last target into the output: straight colour to valid
// premultiplied colour (used when the last pass also keeps a target).
in vec2 uv;
out vec4 fragColor;
uniform sampler2D src;
void main()
{
	vec4 c = texture(src, uv);
	// A NaN channel becomes 0 on its own, infinities clamp (isf_passes_epilogue).
	c = clamp(mix(c, vec4(0.0), isnan(c)), 0.0, 1.0);
	fragColor = vec4(c.rgb * c.a, c.a);
}
