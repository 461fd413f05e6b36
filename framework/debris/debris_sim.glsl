#version 410 core
// One step of the 96 debris pieces. Piece i is texel (i, 0) of four 96x1
// float state textures; one draw computes the whole step from the current
// set and writes the four textures of the new one (s0Out: pos, vel; s1Out:
// life, grav, angle, spin; s2Out: size, seed, spawned, lifeS; s3Out: z, vz,
// tilt, tiltSpeed). All randomness is hashed from the piece index and the
// frame seed.
in vec2 uv;
layout(location = 0) out vec4 s0Out;
layout(location = 1) out vec4 s1Out;
layout(location = 2) out vec4 s2Out;
layout(location = 3) out vec4 s3Out;

uniform sampler2D fxTex;      // effect output (premultiplied)
uniform sampler2D s0Tex;      // pos.xy, vel.xy
uniform sampler2D s1Tex;      // life, grav, angle, spin
uniform sampler2D s2Tex;      // size, seed, spawned, lifeS
uniform sampler2D physTex;    // rg body velocity (uv per second)
uniform sampler2D fieldTex;   // r mask, g small blur, b wide blur
uniform sampler2D motionTex;  // r motion history
uniform sampler2D s3Tex;      // z, vz, tilt, tiltSpeed

uniform float useMotion;
uniform float dt;
uniform float amount;
uniform float inertia;
uniform float seed;
uniform float aspect;

uniform float mCollide;
uniform float mFloor;
uniform float mG;
uniform float mTau;
uniform float mInherit;
uniform float mPop;
uniform float mSpin;
uniform float mLife;
uniform float mSizeMin;
uniform float mSizeMax;
uniform float mSpawn;
uniform float mDrip;
uniform float mTurb;
uniform float mSizeBy;
uniform float mRest;
uniform float mFric;

float h21(vec2 p)
{
	p = fract(p * vec2(123.34, 456.21));
	p += dot(p, p + 45.32);
	return fract(p.x * p.y);
}

float H(float a, float b) { return h21(vec2(a, b)); }

float wideBlur(vec2 p) { return texture(fieldTex, p).b; }

// Central differences of the wide mask blur; it grows toward the inside.
vec2 blurGradient(vec2 p)
{
	return vec2(wideBlur(p + vec2(0.004, 0.0)) - wideBlur(p - vec2(0.004, 0.0)),
		wideBlur(p + vec2(0.0, 0.004)) - wideBlur(p - vec2(0.0, 0.004)));
}

void main()
{
	int i = int(gl_FragCoord.x);
	float fi = float(i);
	float S = seed;

	vec4 s0 = texelFetch(s0Tex, ivec2(i, 0), 0);
	vec4 s1 = texelFetch(s1Tex, ivec2(i, 0), 0);
	vec4 s2 = texelFetch(s2Tex, ivec2(i, 0), 0);
	vec4 s3 = texelFetch(s3Tex, ivec2(i, 0), 0);

	vec2 pos = s0.xy;
	vec2 vel = s0.zw;
	float life = s1.x;
	float grav = s1.y;
	float angle = s1.z;
	float spin = s1.w;
	float size = s2.x;
	float pseed = s2.y;
	float lifeS = s2.w;
	float z = s3.x;
	float vz = s3.y;
	float tilt = s3.z;
	float tiltSpeed = s3.w;

	float L = lifeS > 0.1 ? lifeS : 1.0;
	float spawned = 0.0;

	if (life > 0.0) {
		// Linear drag, solved exactly: bigger pieces keep their speed longer.
		float sizeMid = 0.5 * (mSizeMin + mSizeMax);
		float tau = mTau * clamp(size / max(sizeMid, 1e-4), 0.35, 2.8);
		float k = exp(-dt / tau);
		vec2 gv = vec2(0.0, -grav * tau);
		vec2 u = vel;
		vel = gv + (u - gv) * k;
		vel += vec2(H(fi, S) - 0.5, H(S, fi + 5.0) - 0.5) * mTurb * vec2(1.0 / aspect, 1.0) * sqrt(dt) * 4.0;
		pos += gv * dt + (u - gv) * tau * (1.0 - k);

		// Collision with the body, only at the body's depth.
		float age = (1.0 - life) * mLife;
		if (mCollide > 0.0 && age > 0.08 && abs(z) < 0.28) {
			vec4 f = texture(fieldTex, pos);
			if (f.r > 0.5) {
				vec2 gn = blurGradient(pos);
				vec2 g = vec2(gn.x / aspect, gn.y);
				float gl = length(g);
				if (gl > 1e-6) {
					vec2 n = -g / gl;
					vec2 V = vec2(vel.x * aspect, vel.y);
					vec2 B = texture(physTex, pos).rg * 1.6;
					B.x *= aspect;
					vec2 r = V - B;
					float vn = dot(r, n);
					if (vn < 0.0) {
						vec2 vt = r - vn * n;
						float rest = mRest * mCollide;
						float fric = mFric * mCollide;
						r = -rest * vn * n + vt * (1.0 - fric);
						spin += (vt.x * n.y - vt.y * n.x) * 40.0 * fric;
						tiltSpeed += abs(vn) * 6.0 * fric;
						V = B + r;
						vel = vec2(V.x / aspect, V.y);
					}
					float pen = max((f.g - 0.5) * 0.03, 0.0) + 0.004;
					pos += vec2(n.x / aspect, n.y) * pen * mCollide;
				}
			}
		}

		// Floor.
		if (mFloor > 0.5 && mCollide > 0.0 && grav > 0.05) {
			float fy = 0.03 + size * 0.5;
			if (pos.y < fy) {
				pos.y = fy;
				if (vel.y < 0.0) {
					vel.y = -vel.y * mRest;
					if (vel.y < 0.06) vel.y = 0.0;
					vel.x *= 1.0 - mFric * 0.7;
					spin *= 0.4;
					tiltSpeed *= 0.3;
				}
				vel.x *= exp(-dt * 6.0 * mFric);
				tilt += (floor(tilt / 3.14159 + 0.5) * 3.14159 - tilt) * 0.25;
			}
		}

		// Side walls; there is no ceiling.
		if (mCollide > 0.0) {
			if (pos.x < 0.0 && vel.x < 0.0) {
				pos.x = 0.0;
				vel.x = -vel.x * mRest;
			}
			if (pos.x > 1.0 && vel.x > 0.0) {
				pos.x = 1.0;
				vel.x = -vel.x * mRest;
			}
		}

		vz *= k;
		z = clamp(z + vz * dt, -1.1, 3.0);

		angle += spin * dt;
		spin *= exp(-dt / 1.5);
		tilt += tiltSpeed * dt;
		tiltSpeed *= exp(-dt / 2.0);

		life -= dt / (mLife * L);

		if (pos.x < -0.2 || pos.x > 1.2 || pos.y < -0.2 || pos.y > 1.35) life = 0.0;
	} else if (H(fi, S) < min(amount * 0.6 * mSpawn, 0.95)) {
		// A free slot is reborn at the first candidate point near the
		// moving body's outline where the effect's picture is opaque.
		for (int kk = 0; kk < 24; ++kk) {
			float fk = float(kk);
			vec2 c = vec2(H(fi * 1.37 + fk, S * 1.1), H(fk * 2.11 + fi, S * 1.7 + 3.0));
			vec2 bv = texture(physTex, c).rg * 1.6;
			float spd = length(bv * vec2(aspect, 1.0));
			float edge = 1.0 - abs(texture(fieldTex, c).b - 0.5) * 2.0;
			float mot = useMotion > 0.5 ? texture(motionTex, c).r : 1.0;
			if (edge < 0.35 || mot < 0.3 || texture(fxTex, c).a < 0.6) continue;

			vec2 gn = blurGradient(c);
			float gl = length(gn);
			vec2 nout = gl > 1e-5 ? -gn / gl : vec2(0.0);

			bool drip = mDrip > 0.0 && nout.y < -0.55 && spd < 0.15;
			if (spd < 0.15 && !drip) continue;
			if (drip && H(fi + 3.0, S * 2.3) > 0.25) continue;

			vec4 hh = vec4(H(fi, S + 7.0), H(fi + 9.0, S), H(S, fi * 3.0), H(S * 0.7, fi + 11.0));
			float strong = smoothstep(0.15, 1.2, spd);

			pos = c;
			vec2 Bi = bv * mInherit * inertia;
			if (drip) {
				vel = vec2(0.0, -0.05);
			} else {
				vel = Bi + nout * (mPop * (0.6 + 0.8 * hh.z) * (0.5 + strong)) * vec2(1.0 / aspect, 1.0) * inertia
					+ vec2(hh.x - 0.5, hh.y - 0.5) * vec2(0.14 / aspect, 0.14) * (0.5 + strong);
			}
			z = 0.0;
			vz = drip ? 0.0 : (hh.w - 0.5) * 2.0 * (mPop * 1.8 + 0.15) * (0.4 + strong) * inertia;

			life = 1.0;
			grav = (mG >= 0.0 && mG < 0.5) ? 0.02 + 0.12 * hh.x : mG * (0.8 + 0.4 * hh.x);

			angle = 0.0;
			spin = (hh.y - 0.5) * 2.0 * mSpin * (0.5 + strong);
			tilt = 0.0;
			tiltSpeed = (hh.z - 0.5) * 2.0 * (mSpin * 1.2 + 0.4) * (0.4 + strong);

			float sMid = 0.5 * (mSizeMin + mSizeMax);
			float target = mSizeBy >= 0.0 ? mSizeMax : mSizeMin;
			size = mix(sMid, target, strong * abs(mSizeBy)) * (0.65 + 0.7 * hh.z);
			size *= exp((hh.w - 0.5) * 1.9);
			size = clamp(size, mSizeMin * 0.4, mSizeMax * 2.0);

			// Light pieces are flung harder, heavy ones lag.
			float massK = clamp(size / max(sMid, 1e-4), 0.4, 2.5);
			if (!drip) vel = (vel - Bi) / sqrt(massK) + Bi * (0.7 + 0.6 * fract(hh.y * 5.3));

			L = 0.6 + 0.8 * fract(hh.x * 7.31 + hh.w);
			pseed = hh.x * 97.0;
			spawned = 1.0;
			break;
		}
	}

	s0Out = vec4(pos, vel);
	s1Out = vec4(max(life, 0.0), grav, angle, spin);
	s2Out = vec4(size, pseed, spawned, L);
	s3Out = vec4(z, vz, tilt, tiltSpeed);
}
