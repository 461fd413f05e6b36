#version 410 core
// The finished mask field, one texel per fragment on the field grid: r the
// coverage mask, g its small blur, b its wide blur, a the luma, taken out of
// the row-packed targets of the mask pass and of the vertical blur (texel
// (x, k) holds rows 4k + 0..3 there; the mask pass's targets have kMargin
// more texels below). Then, per channel, small changes against the previous
// field are taken over at the share amin per frame, changes above 0.35 at
// once.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D maskTex;   // mask pass: coverage, packed, with the margin
uniform sampler2D lumaTex;   // mask pass: luma, packed, with the margin
uniform sampler2D smallTex;  // vertical blur: small blur, packed
uniform sampler2D wideTex;   // vertical blur: wide blur, packed
uniform sampler2D prevTex;   // previous smoothed field
uniform float amin;
uniform float warm;

const int kMargin = 6;

void main()
{
	ivec2 t = ivec2(gl_FragCoord.xy);
	ivec2 cell = ivec2(t.x, t.y >> 2);
	ivec2 cellMargin = cell + ivec2(0, kMargin);
	int row = t.y & 3;
	vec4 c = vec4(texelFetch(maskTex, cellMargin, 0)[row], texelFetch(smallTex, cell, 0)[row],
		texelFetch(wideTex, cell, 0)[row], texelFetch(lumaTex, cellMargin, 0)[row]);

	vec4 p = texelFetch(prevTex, t, 0);
	vec4 a = clamp(amin + smoothstep(0.06, 0.35, abs(c - p)), 0.0, 1.0);
	fragColor = warm > 0.5 ? p + (c - p) * a : c;
}
