#version 410 core
// Which debris pieces can touch a tile of the output: one texel per tile,
// 96 bits as four 24-bit integers stored exactly in float channels (bit b
// of channel w is piece w * 24 + b). A piece is listed when its reach
// circle meets the tile (with a margin), or, for tiles that reach into the
// bottom 8% of the frame, when its floor contact shadow reaches the tile's
// columns. Each piece's centre, reach and shadow reach come worked out once
// per frame
// (debris_reach.glsl). The composite then visits only the listed pieces, in
// index order, and still applies its own per-pixel tests, so its pixels are
// those of a loop over all 96 pieces.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D reachTex;  // per piece: rg centre, b reach squared (-1: none), a shadow reach squared (-1: none)

uniform vec2 tiles;          // tile grid over the output
uniform float aspect;

void main()
{
	vec2 t = floor(gl_FragCoord.xy);
	// The tile in uv, widened a little for the rounding of the pixels' uv.
	vec2 uv0 = t / tiles - 1e-4;
	vec2 uv1 = (t + 1.0) / tiles + 1e-4;
	vec2 P0 = vec2(uv0.x * aspect, uv0.y);
	vec2 P1 = vec2(uv1.x * aspect, uv1.y);
	bool shadowRow = uv0.y < 0.08;

	uvec4 bits = uvec4(0u);
	for (int i = 0; i < 96; ++i) {
		vec4 r = texelFetch(reachTex, ivec2(i, 0), 0);
		vec2 d = max(max(P0 - r.xy, r.xy - P1), vec2(0.0));
		bool take = (shadowRow && r.w >= 0.0 && d.x * d.x <= r.w) || dot(d, d) <= r.z;
		if (take) {
			int w = i / 24;
			uint bit = 1u << uint(i - w * 24);
			if (w == 0) bits.x |= bit;
			else if (w == 1) bits.y |= bit;
			else if (w == 2) bits.z |= bit;
			else bits.w |= bit;
		}
	}
	fragColor = vec4(bits);
}
