#version 410 core
// The debris composite, per output pixel: every live piece is projected by
// its depth, shaped by the material, lit like an object in the room and
// melted into a blur at the end of its life. Pieces in front of the subject
// (z < -0.05) lie over the effect output, the others (with their glow and a
// floor contact shadow) behind it. The result replaces the output pixel and
// is always finite, premultiplied colour.
//
// The vertex stage (debris_tile_quads.glsl) draws either the whole output or
// only the tiles whose piece lists are not empty, over a plain copy of the
// effect output (debris_copy.glsl). Both place a pixel by its window
// position, so a pixel gets the same value whichever way it is drawn.
out vec4 fragColor;

uniform vec4 outRect;        // the output's lower-left pixel (x, y), width, height

uniform sampler2D fxTex;     // effect output (premultiplied), render size
uniform sampler2D atlasTex;  // snapshots, 12 x 8 tiles
uniform sampler2D s0Tex;     // pos.xy, vel.xy
uniform sampler2D s1Tex;     // life, grav, angle, spin
uniform sampler2D s2Tex;     // size, seed, spawned, lifeS
uniform sampler2D s3Tex;     // z, vz, tilt, tiltSpeed

uniform float lastDt;
uniform float aspect;
uniform float ptime;
uniform float mLife;
uniform float mStretch;
uniform float mExpand;
uniform float mTwinkle;
uniform float mAdditive;
uniform float mQuant;
uniform float mFlutA;
uniform float mFlutW;

// The material's shape code: each shape has its program, compiled with
// FX_SHAPE defined, so that a pixel runs only its own shape's code.
#ifndef FX_SHAPE
#define FX_SHAPE 8
#endif
const int mShape = FX_SHAPE;

// Pieces to visit per output tile (see the tile pass); with useTiles 0
// every piece is visited.
uniform sampler2D tileTex;
uniform vec2 tiles;
uniform float useTiles;

// Each piece's projected centre, reach, life, height and size, worked out
// once per frame (debris_reach.glsl); with useReach 0 every pixel works
// them out itself.
uniform sampler2D reachTex;
uniform float useReach;

const float DCAM = 2.0;               // camera distance from the subject's plane
const vec3 Lk = vec3(-0.4472, 0.6202, 0.6202);  // key light (used as it is)

float h21(vec2 p)
{
	p = fract(p * vec2(123.34, 456.21));
	p += dot(p, p + 45.32);
	return fract(p.x * p.y);
}

float H(float a, float b) { return h21(vec2(a, b)); }

vec3 unpm(vec4 c, vec3 d) { return c.a > 1e-3 ? c.rgb / c.a : d; }

float satan(float y, float x) { return abs(x) + abs(y) < 1e-20 ? 0.0 : atan(y, x); }

// Piece i's tile of the atlas at t in the tile's unit square.
vec4 atlasAt(int i, vec2 t)
{
	return texture(atlasTex, (vec2(float(i % 12), float(i / 12)) + t) / vec2(12.0, 8.0));
}

float finite0(float v) { return (isnan(v) || isinf(v)) ? 0.0 : v; }

// Defined by debris_project.glsl, which follows this text.
void fxProjectPiece(vec2 pos, vec2 vel, float z, float size, vec2 C, out float persp, out vec2 cp, out vec2 vP,
	out float spd, out float sz0, out float ext);

// Piece i as every pixel sees it: its state, and its projection by depth
// with the reach of its drawing around the projected centre cp.
struct Piece {
	vec4 s0, s1, s2, s3;
	float persp, spd, sz0, ext;
	vec2 cp, vP;
};

Piece piece(int i, vec2 C)
{
	Piece q;
	q.s0 = texelFetch(s0Tex, ivec2(i, 0), 0);
	q.s1 = texelFetch(s1Tex, ivec2(i, 0), 0);
	q.s2 = texelFetch(s2Tex, ivec2(i, 0), 0);
	q.s3 = texelFetch(s3Tex, ivec2(i, 0), 0);
	fxProjectPiece(q.s0.xy, q.s0.zw, q.s3.x, q.s2.r, C, q.persp, q.cp, q.vP, q.spd, q.sz0, q.ext);
	return q;
}

// Takes the lowest piece index out of a set of four 24-bit words (bit b of
// word w is piece w * 24 + b).
int takeLowest(inout uvec4 set)
{
	int w = set.x != 0u ? 0 : (set.y != 0u ? 1 : (set.z != 0u ? 2 : 3));
	uint bits = set[w];
	set[w] = bits & (bits - 1u);
	return w * 24 + findLSB(bits);
}

// The floor contact shadow of a piece centred at cp, hgt above the floor
// line, of projected size sz0, at P. Farther sideways than 25 spreads it is
// below 1e-11 and counts as none, which lets the tile lists leave the piece
// out there.
float contactShadow(vec2 P, vec2 cp, float hgt, float sz0, float life)
{
	vec2 sp = vec2(P.x - cp.x, (P.y - 0.03) * 5.0);
	float spread = max(2.0 * sz0 * sz0, 1e-6);
	if (sp.x * sp.x > 25.0 * spread) return 0.0;
	float alive = life >= 0.001 ? 1.0 : 0.0;
	return exp(-dot(sp, sp) / spread) * exp(-max(hgt, 0.0) * 12.0) * alive * 0.5;
}

// The pieces are visited in two loops over sets of piece bits: every
// listed piece for the contact shadow and the reach test, then only the
// pieces that reach the pixel for their drawing. Both loops run while any
// bit is left, so a pixel that no piece reaches does the drawing's work
// at most once, however many pieces its tile lists. (Renderers that run
// neighbouring pixels in lockstep execute a loop's body at least once and
// both sides of every branch.)
void main()
{
	vec2 uv = (gl_FragCoord.xy - outRect.xy) / outRect.zw;
	vec4 f = texture(fxTex, uv);
	vec4 front = vec4(0.0);
	vec4 back = vec4(0.0);
	float floorShadow = 0.0;
	vec3 glowFront = vec3(0.0);
	vec3 glowBack = vec3(0.0);
	bool shiny = mShape == 1 || mShape == 3 || mShape == 8;

	vec2 P = vec2(uv.x * aspect, uv.y);
	vec2 C = vec2(aspect * 0.5, 0.5);

	uvec4 visit = uvec4(0xFFFFFFu);
	if (useTiles > 0.5) {
		ivec2 t = clamp(ivec2(floor(uv * tiles)), ivec2(0), ivec2(tiles) - 1);
		visit = uvec4(texelFetch(tileTex, t, 0));
	}

	// Contact shadow on the floor, for every live piece near it; and the
	// pieces whose reach covers the pixel.
	uvec4 reached = uvec4(0u);
	bool floorRow = uv.y < 0.08;
	while (visit != uvec4(0u)) {
		int i = takeLowest(visit);
		int w = i / 24;
		if (useReach > 0.5) {
			// Row 0: centre, reach squared (-1: not alive), shadow reach
			// squared (-1: none). Row 1 only for a shadow that reaches.
			vec4 r0 = texelFetch(reachTex, ivec2(i, 0), 0);
			vec2 dp0 = P - r0.xy;
			if (dot(dp0, dp0) <= r0.z) reached[w] |= 1u << uint(i - w * 24);
			if (floorRow && r0.w >= 0.0 && dp0.x * dp0.x <= r0.w) {
				vec4 r1 = texelFetch(reachTex, ivec2(i, 1), 0);
				floorShadow = max(floorShadow, contactShadow(P, r0.xy, r1.z, r1.w, r1.y));
			}
		} else {
			Piece q = piece(i, C);
			float life = q.s1.x;
			vec2 dp0 = P - q.cp;
			float hgt = q.s0.y - 0.03;
			if (hgt < 0.2 && floorRow) floorShadow = max(floorShadow, contactShadow(P, q.cp, hgt, q.sz0, life));
			if (!(dot(dp0, dp0) > q.ext * q.ext * 1.001 + 1e-7 || life <= 0.0)) reached[w] |= 1u << uint(i - w * 24);
		}
	}

	// Light bounced from the effect around the pixel, and the floor below
	// it: the same for every piece, read only where a piece reaches.
	vec3 env = vec3(0.0);
	vec4 floorPx = vec4(0.0);
	if (reached != uvec4(0u)) {
		vec4 envS = texture(fxTex, uv + vec2(0.05 / aspect, 0.0)) + texture(fxTex, uv - vec2(0.05 / aspect, 0.0))
			+ texture(fxTex, uv + vec2(0.0, 0.05)) + texture(fxTex, uv - vec2(0.0, 0.05));
		env = unpm(envS * 0.25, vec3(0.0)) * min(envS.a * 0.25 + 0.15, 1.0);
		floorPx = texture(fxTex, vec2(uv.x, 0.04));
	}

	// The pieces that reach the pixel, in index order: a higher index lies
	// over the lower ones.
	while (reached != uvec4(0u)) {
		int i = takeLowest(reached);
		Piece q = piece(i, C);
		vec4 s0 = q.s0, s1 = q.s1, s2 = q.s2, s3 = q.s3;
		vec2 pos = s0.xy;
		float life = s1.x;
		float z = s3.x;
		float persp = q.persp;
		vec2 cp = q.cp;
		vec2 vP = q.vP;
		float spd = q.spd;
		float sz0 = q.sz0;
		vec2 dp0 = P - cp;

		float angle = s1.z;
		float tilt = s3.z;
		float age = (1.0 - life) * mLife;
		float ph = s2.g;
		float endB = 1.0 - smoothstep(0.0, 0.5, life);
		float sz = sz0 * (1.0 + mExpand * (1.0 - life)) * (1.0 + 0.35 * endB);
		// A piece of no size covers nothing; the floor keeps every division finite.
		float szD = max(sz, 1e-6);

		// Flutter.
		vec2 fl = vec2(mFlutA / max(mFlutW, 1e-3) * sin(mFlutW * age + ph), 0.0) * persp;
		vec2 dp = dp0 - fl;

		// One frame of motion blur: squeeze dp along the direction of travel.
		float blurLen = spd * lastDt * 0.5 / max(sz, 1e-4);
		if (spd > 1e-4 && mShape != 3 && mShape != 6) {
			vec2 e = vP / spd;
			dp -= e * dot(dp, e) * (1.0 - 1.0 / (1.0 + blurLen));
		}

		// Pixel snapping to a grid of the piece's own size.
		if (mQuant > 0.5) {
			float q = max(sz, 0.004);
			dp = P - (floor(cp / q) + 0.5) * q;
		}

		// Orientation.
		float ang = angle;
		float tiltNow = tilt;
		if (mFlutW > 0.0) {
			ang += 0.7 * sin(mFlutW * age + ph * 1.3);
			tiltNow += 0.9 * sin(mFlutW * 0.7 * age + ph);
		}
		float ct = cos(tiltNow);
		float fore = max(abs(ct), mShape == 2 ? 0.38 : 0.2);
		float ca = cos(ang);
		float sa = sin(ang);

		vec2 l = vec2(ca * dp.x + sa * dp.y, -sa * dp.x + ca * dp.y) / szD;
		vec2 lf = vec2(l.x / fore, l.y);

		// Lighting of the flat piece.
		vec3 n = normalize(vec3(ca * sin(tiltNow), sa * sin(tiltNow), ct));
		float dif = abs(dot(n, Lk));
		float backside = ct < 0.0 ? 0.62 : 1.0;

		float m = 0.0;
		vec4 c = vec4(0.0);
		float emissive = 0.0;
		float thick = 0.0;
		vec2 tuv = clamp(lf * 0.5 + 0.5, 0.02, 0.98);

		if (mShape == 0) {
			// Irregular chip.
			float th = satan(lf.y, lf.x);
			float rr = 0.72 + 0.14 * sin(3.0 * th + ph) + 0.08 * sin(5.0 * th + 1.7 * ph);
			float r = length(lf);
			m = 1.0 - smoothstep(rr - 0.06, rr, r);
			thick = smoothstep(rr - 0.12 - (1.0 - fore) * 0.25, rr - 0.04, r) * 0.35;
			c = atlasAt(i, tuv);
		} else if (mShape == 1) {
			// Faceted polygon of 3 to 5 sides.
			float nn = 3.0 + floor(fract(ph * 0.37) * 3.0);
			float th = satan(lf.y, lf.x) + ph;
			float rp = cos(3.14159 / nn) / cos(mod(th, 6.28318 / nn) - 3.14159 / nn);
			float r = length(lf);
			m = 1.0 - smoothstep(0.82 * rp - 0.03, 0.82 * rp, r);
			thick = smoothstep(0.82 * rp - 0.1 - (1.0 - fore) * 0.35, 0.82 * rp - 0.02, r);
			c = atlasAt(i, tuv);
			c.rgb += 0.3 * thick * c.a;
		} else if (mShape == 2) {
			// Leaf with a midrib.
			float w = 0.42 * pow(max(1.0 - lf.y * lf.y, 0.0), 0.7);
			m = abs(lf.y) <= 1.0 ? 1.0 - smoothstep(w - 0.05, w, abs(lf.x)) : 0.0;
			thick = smoothstep(w - 0.1, w - 0.02, abs(lf.x)) * 0.25;
			c = atlasAt(i, tuv);
			c.rgb *= 0.85 + 0.3 * smoothstep(-0.4, 0.4, lf.x);
			c.rgb += vec3(0.12, 0.14, 0.05) * exp(-90.0 * lf.x * lf.x) * c.a;
		} else if (mShape == 3) {
			// Liquid drop, stretched along its travel.
			vec2 e = spd > 1e-4 ? vP / spd : vec2(0.0, -1.0);
			vec2 q = vec2(dot(dp, e), e.x * dp.y - e.y * dp.x) / szD;
			q.x /= 1.0 + mStretch * spd * 8.0 + blurLen;
			m = 1.0 - smoothstep(0.85, 1.0, length(q));
			vec3 body = unpm(atlasAt(i, vec2(0.5)), vec3(0.6));
			vec3 nd = vec3(0.9 * q, sqrt(max(1.0 - 0.81 * dot(q, q), 0.0)));
			float fr = pow(1.0 - nd.z, 3.0);
			vec3 col = mix(body * 1.05 + 0.08, env + body * 0.6 + 0.25, fr)
				+ vec3(1.0) * pow(max(dot(reflect(-Lk, nd), vec3(0.0, 0.0, 1.0)), 0.0), 50.0) * 1.6;
			c = vec4(col, 0.85 + 0.15 * fr);
			n = nd;
			dif = 1.0;
			backside = 1.0;
		} else if (mShape == 4) {
			// Gas: three soft lobes rolling around each other.
			float rot = age * (0.6 + 0.4 * fract(ph));
			vec2 o1 = vec2(cos(ph + rot), sin(ph + rot)) * 0.45;
			vec2 o2 = vec2(cos(1.7 * ph - rot), sin(1.7 * ph - rot)) * 0.4;
			vec2 d1 = l - o1;
			vec2 d2 = l - o2;
			m = (exp(-2.2 * dot(l, l)) + 0.7 * exp(-3.0 * dot(d1, d1)) + 0.6 * exp(-3.5 * dot(d2, d2))) * 0.32;
			c = vec4(unpm(atlasAt(i, clamp(l * 0.15 + 0.5, 0.02, 0.98)), vec3(0.5)), 1.0);
			emissive = mAdditive;
		} else if (mShape == 5) {
			// Glint: a soft core with a cross, twinkling.
			float r = length(l);
			float tw = 0.55 + 0.45 * sin(ptime * (14.0 + 10.0 * fract(ph)) + ph * 5.0);
			m = (exp(-14.0 * r * r)
				+ (exp(-22.0 * abs(l.x)) * exp(-1.5 * l.y * l.y) + exp(-22.0 * abs(l.y)) * exp(-1.5 * l.x * l.x)) * 0.5)
				* mix(1.0, tw, mTwinkle);
			c = vec4(mix(unpm(atlasAt(i, vec2(0.5)), vec3(1.0)), vec3(1.0), 0.35) * 1.6, 1.0);
			emissive = 1.0;
		} else if (mShape == 6) {
			// Spark with a trailing streak, cooling from white to red.
			vec2 e = spd > 1e-4 ? vP / spd : vec2(0.0, 1.0);
			vec2 q = vec2(dot(dp, e), e.x * dp.y - e.y * dp.x) / szD;
			float len = 1.0 + mStretch * spd * 14.0 + blurLen;
			float along = clamp(q.x / len, -1.0, 0.3);
			m = exp(-6.0 * q.y * q.y) * smoothstep(-1.0, -0.2, along) * (1.0 - smoothstep(0.0, 0.3, q.x / len));
			m *= mix(1.0, 0.7 + 0.3 * sin(ptime * 30.0 + ph * 7.0), mTwinkle);
			float cool = smoothstep(0.0, 1.0, age / max(mLife, 1e-3));
			c = vec4(mix(mix(unpm(atlasAt(i, vec2(0.5)), vec3(1.0, 0.7, 0.3)), vec3(1.0, 0.95, 0.8), 0.4) * 1.8,
				vec3(1.0, 0.35, 0.08), cool * 0.6), 1.0);
			emissive = 1.0;
		} else if (mShape == 7) {
			// Grain.
			m = 1.0 - smoothstep(0.7, 1.0, length(l));
			c = vec4(unpm(atlasAt(i, vec2(0.5)), vec3(0.7)) * (0.8 + 0.4 * H(float(i), 3.0)), 1.0);
		} else {
			// Pixel block, blinking 15 times a second, not rotated.
			if (H(float(i), floor(ptime * 15.0)) < 0.18) continue;
			vec2 lq = dp / szD;
			float box = max(abs(lq.x), abs(lq.y));
			m = box <= 0.7 ? 1.0 : 0.0;
			thick = box >= 0.55 ? 0.4 : 0.0;
			c = atlasAt(i, clamp(lq * 0.5 + 0.5, 0.02, 0.98));
		}

		// Lit as an object in the room.
		if (emissive < 0.5 && mShape != 3) {
			vec3 alb = unpm(c, vec3(0.5));
			float nearFloor = exp(-max(pos.y - 0.03, 0.0) * 10.0);
			vec3 floorBounce = unpm(floorPx, env) * 0.25 * nearFloor;
			vec3 col = alb * (0.34 + 0.8 * dif) * backside + env * alb * 0.45 + floorBounce * alb;
			col = mix(col, col * 0.55, thick);
			if (shiny) col += vec3(1.0) * pow(max(dot(reflect(-Lk, n), vec3(0.0, 0.0, 1.0)), 0.0), 40.0) * 0.8;
			c = vec4(min(col, vec3(1.0)) * c.a, c.a);
		}

		c.rgb *= 0.72 + 0.56 * fract(ph * 3.17);

		if (mShape == 4) {
			float spread = 1.0 + mExpand * (1.0 - life);
			m /= spread * spread;
		}
		if (mShape == 5) m += 0.18 / (1.0 + dot(l, l) * 10.0);

		// End of life: the edges soften into a blur as the piece fades.
		float rb = length(lf);
		float blob = exp(-rb * rb * 1.6) * 0.85;
		m = mix(m, min(m, blob) + blob * 0.35, endB) * (1.0 - 0.85 * endB);

		// Depth of field and distance dimming.
		float dof = clamp(abs(z) * 0.35, 0.0, 0.6);
		m *= 1.0 - dof * 0.35;
		if (z > 0.0) c.rgb *= 1.0 - clamp(z * 0.18, 0.0, 0.45);
		m *= smoothstep(0.0, 0.3, life) / (1.0 + blurLen * 0.3);

		if (m <= 0.001) continue;

		bool inFront = z < -0.05;
		if (emissive > 0.0) {
			if (inFront)
				glowFront += c.rgb * m * emissive;
			else
				glowBack += c.rgb * m * emissive;
			c *= 1.0 - emissive;
		}
		c *= m;
		if (inFront)
			front = c + front * (1.0 - c.a);
		else
			back = c + back * (1.0 - c.a);
	}

	vec4 gB = vec4(glowBack, clamp(max(glowBack.r, max(glowBack.g, glowBack.b)), 0.0, 1.0));
	vec4 gF = vec4(glowFront, clamp(max(glowFront.r, max(glowFront.g, glowFront.b)), 0.0, 1.0));
	vec4 behind = back + gB * (1.0 - back.a);
	behind = behind + vec4(0.0, 0.0, 0.0, floorShadow) * (1.0 - behind.a);
	vec4 res = f + behind * (1.0 - f.a);
	vec4 infront = front + gF * (1.0 - front.a);
	vec4 o = infront + res * (1.0 - infront.a);

	// Valid premultiplied colour whatever the pieces added (also on float
	// targets, and with no non-finite value surviving).
	float a = clamp(finite0(o.a), 0.0, 1.0);
	fragColor = vec4(clamp(vec3(finite0(o.r), finite0(o.g), finite0(o.b)), 0.0, a), a);
}
