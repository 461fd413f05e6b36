#version 410 core
// What the tile lists and the composite need of each debris piece, once
// per piece (one column per piece, 96 x 2). Row 0, for the tile lists and
// the composite's reach test: rg its centre on screen, in frame units with
// x scaled by the aspect; b the square of its reach (with a small margin),
// or -1 for a piece that is not alive; a the square of its floor contact
// shadow's sideways reach, or -1 when it casts none. Row 1, for the
// composite's contact shadow: g its life, b its height above the floor
// line, a its projected size. The tile-list pass and every composite pixel
// then read a texel or two per piece instead of working each piece out
// again. The projection is the composite's own (debris_project.glsl).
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

// Defined by debris_project.glsl, which follows this text.
void fxProjectPiece(vec2 pos, vec2 vel, float z, float size, vec2 C, out float persp, out vec2 cp, out vec2 vP,
	out float spd, out float sz0, out float ext);

void main()
{
	ivec2 i = ivec2(int(gl_FragCoord.x), 0);
	vec4 s0 = texelFetch(s0Tex, i, 0);
	float life = texelFetch(s1Tex, i, 0).x;
	float z = texelFetch(s3Tex, i, 0).x;
	float size = texelFetch(s2Tex, i, 0).x;
	vec2 pos = s0.xy;

	float persp, spd, sz0, ext;
	vec2 cp, vP;
	fxProjectPiece(pos, s0.zw, z, size, vec2(aspect * 0.5, 0.5), persp, cp, vP, spd, sz0, ext);

	if (gl_FragCoord.y >= 1.0) {
		fragColor = vec4(0.0, life, pos.y - 0.03, sz0);
		return;
	}
	float reachSq = life > 0.0 ? ext * ext * 1.001 + 1e-7 : -1.0;
	// The square of how far sideways its floor contact shadow reaches (the
	// composite's cut, with a small margin), or -1 when it casts none.
	float shadow = pos.y - 0.03 < 0.2 && life >= 0.001 ? 25.0 * max(2.0 * sz0 * sz0, 1e-6) * 1.001 + 1e-7 : -1.0;
	fragColor = vec4(cp, reachSq, shadow);
}
