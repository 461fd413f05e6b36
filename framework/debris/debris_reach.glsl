#version 410 core
// What the tile lists need of each debris piece, once per piece (one texel
// per piece, 96 x 1): rg its centre on screen, in frame units with x scaled
// by the aspect; b the square of its reach (with a small margin), or -1 for
// a piece that is not alive; a 1 when it can cast the floor contact shadow.
// The tile-list pass then reads one texel per piece instead of working each
// piece out again for every tile.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D s0Tex;  // pos.xy, vel.xy
uniform sampler2D s1Tex;  // life, grav, angle, spin
uniform sampler2D s2Tex;  // size, seed, spawned, lifeS
uniform sampler2D s3Tex;  // z, vz, tilt, tiltSpeed

uniform float lastDt;
uniform float aspect;
uniform float mStretch;
uniform float mExpand;
uniform float mFlutA;

const float DCAM = 2.0;

void main()
{
	ivec2 i = ivec2(int(gl_FragCoord.x), 0);
	vec4 s0 = texelFetch(s0Tex, i, 0);
	float life = texelFetch(s1Tex, i, 0).x;
	float z = texelFetch(s3Tex, i, 0).x;
	float size = texelFetch(s2Tex, i, 0).x;
	vec2 pos = s0.xy;
	vec2 vel = s0.zw;

	vec2 C = vec2(aspect * 0.5, 0.5);
	float persp = DCAM / max(DCAM + z, 0.35);
	vec2 cp = C + (vec2(pos.x * aspect, pos.y) - C) * persp;
	float spd = length(vec2(vel.x * aspect, vel.y) * persp);
	float sz0 = size * persp;
	float ext = sz0 * (1.0 + mStretch * spd * 8.0) * (1.0 + mExpand) * 1.7 + mFlutA * 0.2 + spd * lastDt * 1.5;

	float reachSq = life > 0.0 ? ext * ext * 1.001 + 1e-7 : -1.0;
	float shadow = pos.y - 0.03 < 0.2 && life >= 0.001 ? 1.0 : 0.0;
	fragColor = vec4(cp, reachSq, shadow);
}
