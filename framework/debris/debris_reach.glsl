#version 410 core
// What the tile lists need of each debris piece, once per piece (one texel
// per piece, 96 x 1): rg its centre on screen, in frame units with x scaled
// by the aspect; b the square of its reach (with a small margin), or -1 for
// a piece that is not alive; a 1 when it can cast the floor contact shadow.
// The tile-list pass then reads one texel per piece instead of working each
// piece out again for every tile. The projection is the composite's own
// (debris_project.glsl).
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

	float reachSq = life > 0.0 ? ext * ext * 1.001 + 1e-7 : -1.0;
	float shadow = pos.y - 0.03 < 0.2 && life >= 0.001 ? 1.0 : 0.0;
	fragColor = vec4(cp, reachSq, shadow);
}
