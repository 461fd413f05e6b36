#version 410 core
// Derivatives of the tracking signal sig = 0.75 g + 0.25 a of the mask field,
// once per field texel, for the flow window of the physics pass: rg the
// central-difference gradient in uv units, b the temporal derivative against
// the previous frame's signal (physVTex ba) per second.
//
// The target is the field grid with a margin of three texels on every side.
// Margin texels hold the derivatives of the edge-clamped signal, which is
// what sampling the field with clamp-to-edge gives outside the grid; the
// physics window reaches at most three texels beyond the grid, so reading
// this target bilinearly gives the same values as computing the differences
// from bilinear field reads at every window sample, borders included.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D fieldTex;  // mask field: g soft mask, a luma
uniform sampler2D physVTex;  // previous b soft mask, a luma
uniform vec2 fieldTexel;
uniform float dt;

const int kMargin = 3;

float sig(ivec2 t, ivec2 last)
{
	vec4 f = texelFetch(fieldTex, clamp(t, ivec2(0), last), 0);
	return 0.75 * f.g + 0.25 * f.a;
}

void main()
{
	ivec2 last = textureSize(fieldTex, 0) - ivec2(1);
	ivec2 t = ivec2(gl_FragCoord.xy) - ivec2(kMargin);
	vec2 e = fieldTexel;
	vec2 g = vec2((sig(t + ivec2(1, 0), last) - sig(t - ivec2(1, 0), last)) / (2.0 * e.x),
		(sig(t + ivec2(0, 1), last) - sig(t - ivec2(0, 1), last)) / (2.0 * e.y));
	vec4 pv = texelFetch(physVTex, clamp(t, ivec2(0), last), 0);
	float dsdt = (sig(t, last) - (0.75 * pv.b + 0.25 * pv.a)) / dt;
	fragColor = vec4(g, dsdt, 0.0);
}
