#version 410 core
// Motion field on the field grid: r a diffusing, fading trail, g the raw
// luma change since the previous frame, b the luma of this frame.
//
// The luma comes from the mask pass of the same frame (the mean luma of the
// premultiplied source over the same four taps), so the source picture is
// not read again. The mask pass packs four rows per texel, with kMargin
// texels of margin below the grid (mask_field_mask.glsl). Every read is at a
// texel centre: texel fetches, neighbours clamped to the grid as
// clamp-to-edge reads would be.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D lumaTex;  // mask pass: luma of the premultiplied source, packed by rows
uniform sampler2D prevTex;
uniform float sens;
uniform float decay;
uniform float warm;

const int kMargin = 6;

void main()
{
	ivec2 t = ivec2(gl_FragCoord.xy);
	ivec2 last = textureSize(prevTex, 0) - ivec2(1);
	float lc = texelFetch(lumaTex, ivec2(t.x, (t.y >> 2) + kMargin), 0)[t.y & 3];

	vec4 p = texelFetch(prevTex, t, 0);
	float th = 0.14 + (0.012 - 0.14) * sens;
	float raw = smoothstep(th, 2.5 * th + 0.02, abs(lc - p.b)) * warm;
	float nb = 0.25 * (texelFetch(prevTex, ivec2(min(t.x + 1, last.x), t.y), 0).r
		+ texelFetch(prevTex, ivec2(max(t.x - 1, 0), t.y), 0).r
		+ texelFetch(prevTex, ivec2(t.x, min(t.y + 1, last.y)), 0).r
		+ texelFetch(prevTex, ivec2(t.x, max(t.y - 1, 0)), 0).r);
	float history = max(raw, (p.r + (nb - p.r) * 0.5) * decay);
	fragColor = vec4(history, raw, lc, 1.0);
}
