#version 410 core
// Which debris pieces can touch a tile of the output: one texel per tile,
// 96 bits as four 24-bit integers stored exactly in float channels (bit b
// of channel w is piece w * 24 + b). A piece is listed when its reach
// circle meets the tile (with a margin), or, for tiles that reach into the
// bottom 8% of the frame, when it can cast the floor contact shadow. The
// composite then visits only the listed pieces, in index order, and still
// applies its own per-pixel tests, so its pixels are those of a loop over
// all 96 pieces.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D s0Tex;  // pos.xy, vel.xy
uniform sampler2D s1Tex;  // life, grav, angle, spin
uniform sampler2D s2Tex;  // size, seed, spawned, lifeS
uniform sampler2D s3Tex;  // z, vz, tilt, tiltSpeed

uniform vec2 tiles;       // tile grid over the output
uniform float lastDt;
uniform float aspect;
uniform float mStretch;
uniform float mExpand;
uniform float mFlutA;

const float DCAM = 2.0;

void main()
{
	vec2 t = floor(gl_FragCoord.xy);
	// The tile in uv, widened a little for the rounding of the pixels' uv.
	vec2 uv0 = t / tiles - 1e-4;
	vec2 uv1 = (t + 1.0) / tiles + 1e-4;
	vec2 P0 = vec2(uv0.x * aspect, uv0.y);
	vec2 P1 = vec2(uv1.x * aspect, uv1.y);
	vec2 C = vec2(aspect * 0.5, 0.5);
	bool shadowRow = uv0.y < 0.08;

	uvec4 bits = uvec4(0u);
	for (int i = 0; i < 96; ++i) {
		vec4 s0 = texelFetch(s0Tex, ivec2(i, 0), 0);
		float life = texelFetch(s1Tex, ivec2(i, 0), 0).x;
		float z = texelFetch(s3Tex, ivec2(i, 0), 0).x;
		float size = texelFetch(s2Tex, ivec2(i, 0), 0).x;
		vec2 pos = s0.xy;
		vec2 vel = s0.zw;

		float persp = DCAM / max(DCAM + z, 0.35);
		vec2 cp = C + (vec2(pos.x * aspect, pos.y) - C) * persp;
		float spd = length(vec2(vel.x * aspect, vel.y) * persp);
		float sz0 = size * persp;
		float ext = sz0 * (1.0 + mStretch * spd * 8.0) * (1.0 + mExpand) * 1.7 + mFlutA * 0.2 + spd * lastDt * 1.5;

		bool take = shadowRow && pos.y - 0.03 < 0.2 && life >= 0.001;
		if (life > 0.0) {
			vec2 d = max(max(P0 - cp, cp - P1), vec2(0.0));
			take = take || dot(d, d) <= ext * ext * 1.001 + 1e-7;
		}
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
