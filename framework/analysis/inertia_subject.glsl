#version 410 core
// The subject's overall velocity, held: a 2 x 1 target. Texel 1 keeps the
// subject's centre (the mask field's small blur weighted over a 64 x 32 grid
// of taps) and its coverage; texel 0 the velocity of that centre. While the
// subject moves the velocity follows the centre's movement; when it stops
// or leaves the picture the last velocity is held for kHold seconds and then
// fades out, so that a look can keep throwing, smearing or leaning the way
// the subject last went.
// Texel 0: rg held velocity (frame units per second), b seconds since the
// subject last moved (at most 60), a the share of the picture it covers.
// Texel 1: rg the centre (frame units), b the coverage, a 1 once measured.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D fieldTex;  // g mask, small blur
uniform sampler2D prevTex;   // this pass's result of the previous frame
uniform float dt;            // the frame step, seconds
uniform float warm;          // 0 while the memory starts again

const float kHold = 0.5;      // seconds the last velocity is held
const float kFade = 0.25;     // time constant of the fade after that, seconds
const float kFollow = 0.1;    // time constant of following the moving centre, seconds
const float kMoving = 0.02;   // slower than this (frame units per second) counts as still
const float kMinCover = 0.002;

void main()
{
	vec2 sum = vec2(0.0);
	float weightSum = 0.0;
	for (int j = 0; j < 32; ++j) {
		for (int i = 0; i < 64; ++i) {
			vec2 p = (vec2(float(i), float(j)) + 0.5) / vec2(64.0, 32.0);
			float w = clamp(texture(fieldTex, p).g, 0.0, 1.0);
			sum += w * p;
			weightSum += w;
		}
	}
	float cover = weightSum / 2048.0;
	vec2 centre = weightSum > 1e-3 ? sum / weightSum : vec2(0.5);

	vec4 prevMotion = warm > 0.5 ? texelFetch(prevTex, ivec2(0, 0), 0) : vec4(0.0, 0.0, 60.0, 0.0);
	vec4 prevCentre = warm > 0.5 ? texelFetch(prevTex, ivec2(1, 0), 0) : vec4(0.0);
	if (int(gl_FragCoord.x) == 1) {
		fragColor = vec4(centre, cover, 1.0);
		return;
	}

	// The centre's movement counts only while the subject stays in view and
	// keeps its size: one entering, leaving or growing moves the centre
	// without moving itself.
	bool measured = prevCentre.a > 0.5 && cover > kMinCover && prevCentre.b > kMinCover &&
	                abs(cover - prevCentre.b) < 0.2 * max(cover, prevCentre.b);
	vec2 v = measured ? (centre - prevCentre.rg) / max(dt, 1e-4) : vec2(0.0);
	vec2 held = prevMotion.rg;
	float still = prevMotion.b;
	if (measured && length(v) > kMoving) {
		held = mix(held, v, 1.0 - exp(-dt / kFollow));
		still = 0.0;
	} else {
		still = min(still + dt, 60.0);
		if (still > kHold) held *= exp(-dt / kFade);
	}
	fragColor = vec4(held, still, cover);
}
