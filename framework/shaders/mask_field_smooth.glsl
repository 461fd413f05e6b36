#version 410 core
// Temporal smoothing of the finished field, per channel: small changes are
// taken over at the share amin per frame, changes above 0.35 at once.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;

void main()
{
	vec4 c = texture(curTex, uv);
	vec4 p = texture(prevTex, uv);
	vec4 a = clamp(amin + smoothstep(0.06, 0.35, abs(c - p)), 0.0, 1.0);
	fragColor = warm > 0.5 ? p + (c - p) * a : c;
}
