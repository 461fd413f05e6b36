
// ---------------------------------------------------------------- piece projection
// Shared by the piece-reach pass (debris_reach.glsl) and the composite
// (debris_render.glsl), so that the tile lists and the drawing agree on where
// a piece is and how far its drawing reaches. The text that includes it
// declares DCAM and the uniforms aspect, lastDt, mStretch, mExpand and mFlutA.
//
// A piece at pos with velocity vel (uv), depth z and size, projected by its
// depth around the centre C (P space): nearer pieces are bigger and pushed
// out from the centre. persp is that scale, cp the projected centre, vP the
// projected velocity and spd its length, sz0 the projected size and ext the
// reach of the piece's drawing around cp.
void fxProjectPiece(vec2 pos, vec2 vel, float z, float size, vec2 C, out float persp, out vec2 cp, out vec2 vP,
	out float spd, out float sz0, out float ext)
{
	persp = DCAM / max(DCAM + z, 0.35);
	cp = C + (vec2(pos.x * aspect, pos.y) - C) * persp;
	vP = vec2(vel.x * aspect, vel.y) * persp;
	spd = length(vP);
	sz0 = size * persp;
	ext = sz0 * (1.0 + mStretch * spd * 8.0) * (1.0 + mExpand) * 1.7 + mFlutA * 0.2 + spd * lastDt * 1.5;
}
