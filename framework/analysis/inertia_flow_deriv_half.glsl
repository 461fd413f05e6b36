#version 410 core
// The signal derivatives of the flow window at half-texel steps: target texel
// (u, v) holds the derivative texture's bilinear value at texel position
// (u / 2, v / 2), i.e. a texel's value for even u and v, the mean of two
// neighbours for one odd coordinate and of four for two. The flow window's
// samples lie 1.5 texels apart, so every one of them is a single texel of
// this target, read without filtering by the physics pass.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D derivTex;  // rgb gradient and temporal derivative, with margin
uniform vec2 derivTexel;     // one texel of derivTex

void main()
{
	// Half of the target texel's index, then to the centre of that texel of
	// derivTex; the filtered read averages exactly halfway between texels.
	vec2 at = floor(gl_FragCoord.xy) * 0.5;
	fragColor = vec4(texture(derivTex, (at + 0.5) * derivTexel).rgb, 0.0);
}
