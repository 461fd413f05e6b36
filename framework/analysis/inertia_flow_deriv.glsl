#version 410 core
// Derivatives of the tracking signal sig = 0.75 g + 0.25 a of the mask field,
// once per field texel, for the flow window of the physics pass: rg the
// central-difference gradient in uv units, b the temporal derivative against
// the previous frame's signal (physVTex ba) per second. A second target gets
// what the physics' neighbour reads need, packed: the previous body velocity
// times the neighbour weight m = 0.3 + soft mask, and m itself, so that a
// neighbour is one filtered read instead of two.
//
// The targets are the field grid with a margin of three texels on every
// side. Margin texels hold the values of the edge-clamped field, which is
// what sampling the field with clamp-to-edge gives outside the grid; the
// physics window reaches at most three texels beyond the grid, so reading
// these targets bilinearly gives the same values as computing the
// differences from bilinear field reads at every window sample, borders
// included.
in vec2 uv;
layout(location = 0) out vec4 fragColor;
layout(location = 1) out vec4 neighbourOut;

uniform sampler2D fieldTex;  // mask field: g soft mask, a luma
uniform sampler2D physVTex;  // previous b soft mask, a luma
uniform sampler2D physTex;   // previous rg body velocity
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
	ivec2 tc = clamp(t, ivec2(0), last);
	vec2 e = fieldTexel;
	vec2 g = vec2((sig(t + ivec2(1, 0), last) - sig(t - ivec2(1, 0), last)) / (2.0 * e.x),
		(sig(t + ivec2(0, 1), last) - sig(t - ivec2(0, 1), last)) / (2.0 * e.y));
	vec4 f = texelFetch(fieldTex, tc, 0);
	vec4 pv = texelFetch(physVTex, tc, 0);
	float dsdt = (0.75 * f.g + 0.25 * f.a - (0.75 * pv.b + 0.25 * pv.a)) / dt;
	fragColor = vec4(g, dsdt, 0.0);
	float m = 0.3 + f.g;
	neighbourOut = vec4(m * texelFetch(physTex, tc, 0).rg, m, 0.0);
}
