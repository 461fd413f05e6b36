#version 410 core
// The subject's overall velocity, held: one texel. The mean body velocity
// over the subject (weighted by the mask field's small blur) on a 16 x 9
// grid of taps. While the subject moves the result follows that mean; when
// it stops or leaves the picture the last velocity is held for kHold
// seconds and then fades out, so that a look can keep throwing, smearing or
// leaning in the direction the subject last went.
// Result: rg held velocity (frame units per second), b seconds since the
// subject last moved (at most 60), a the share of the picture the subject
// covers.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D physTex;   // rg body velocity
uniform sampler2D fieldTex;  // g mask, small blur
uniform sampler2D prevTex;   // this pass's result of the previous frame
uniform float dt;            // the frame step, seconds
uniform float warm;          // 0 while the memory starts again

const float kHold = 0.5;     // seconds the last velocity is held
const float kFade = 0.25;    // time constant of the fade after that, seconds
const float kFollow = 0.05;  // time constant of following a moving subject, seconds
const float kMoving = 0.02;  // slower than this (frame units per second) counts as still

void main()
{
	vec2 sum = vec2(0.0);
	float weightSum = 0.0;
	for (int j = 0; j < 9; ++j) {
		for (int i = 0; i < 16; ++i) {
			vec2 p = (vec2(float(i), float(j)) + 0.5) / vec2(16.0, 9.0);
			float w = clamp(texture(fieldTex, p).g, 0.0, 1.0);
			sum += w * texture(physTex, p).rg;
			weightSum += w;
		}
	}
	float cover = weightSum / 144.0;
	vec2 v = weightSum > 1e-3 ? sum / weightSum : vec2(0.0);
	if (any(isnan(v)) || any(isinf(v))) v = vec2(0.0);

	vec4 prev = warm > 0.5 ? texelFetch(prevTex, ivec2(0), 0) : vec4(0.0, 0.0, 60.0, 0.0);
	vec2 held = prev.rg;
	float still = prev.b;
	if (length(v) > kMoving && cover > 0.002) {
		held = mix(held, v, 1.0 - exp(-dt / kFollow));
		still = 0.0;
	} else {
		still = min(still + dt, 60.0);
		if (still > kHold) held *= exp(-dt / kFade);
	}
	fragColor = vec4(held, still, cover);
}
