#version 410 core
// Copies the reduced-size main picture to the output; the target's linear
// filtering does the upscale.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D src;
void main()
{
	fragColor = texture( src, uv );
}
