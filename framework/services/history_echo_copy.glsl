#version 410 core
// Echo capture: the used part of the source picture, stretched over the
// whole echo frame, so that echo frames are read with frame coordinates.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D inputTexture;
uniform vec2 maxUV;

void main()
{
	fragColor = texture(inputTexture, uv * maxUV);
}
