#version 410 core
// Body velocity and spring, one texel of the field grid, in one draw with two
// targets: physVOut gets the spring velocity and this frame's tracking
// signal, physOut the body velocity and the spring displacement.
in vec2 uv;
layout(location = 0) out vec4 physVOut;
layout(location = 1) out vec4 physOut;

uniform sampler2D fieldTex;  // mask field: g soft mask, a luma
uniform sampler2D physTex;   // previous rg body velocity, ba displacement
uniform sampler2D physVTex;  // previous rg spring velocity, b soft mask, a luma
uniform sampler2D derivTex;  // rg signal gradient, b temporal derivative; 3-texel margin
uniform vec2 fieldTexel;
uniform float dt;
uniform float warm;
uniform float inertia;

// Window sample i (-2..2) along an axis lies 1.5 i texels from the centre:
// on a texel centre for even i, halfway between two for odd i. kLo and kHi
// are the derivative texels on either side (the same one for even i), so a
// sample is the mean of one, two or four texel fetches: what a filtered
// read at that point gives, without its filtering work.
const int kLo[5] = int[5](-3, -2, 0, 1, 3);
const int kHi[5] = int[5](-3, -1, 0, 2, 3);

// Signal gradient and temporal derivative at window sample (i, j) of the
// texel whose derivative texel is c (the derivative texture carries a
// 3-texel margin, so every sample is inside it).
vec3 flowDeriv(ivec2 c, int i, int j)
{
	int xl = c.x + kLo[i + 2], xh = c.x + kHi[i + 2];
	int yl = c.y + kLo[j + 2], yh = c.y + kHi[j + 2];
	vec3 d = texelFetch(derivTex, ivec2(xl, yl), 0).rgb;
	if (xl != xh) d = 0.5 * (d + texelFetch(derivTex, ivec2(xh, yl), 0).rgb);
	if (yl != yh) {
		vec3 e = texelFetch(derivTex, ivec2(xl, yh), 0).rgb;
		if (xl != xh) e = 0.5 * (e + texelFetch(derivTex, ivec2(xh, yh), 0).rgb);
		d = 0.5 * (d + e);
	}
	return d;
}

// exp(-i*i*0.25) for |i| = 0, 1, 2: the window's Gaussian is the product of
// one weight per axis.
const float kWindow[3] = float[3](1.0, 0.778800783, 0.367879441);

// The eight neighbour directions (cos, sin of k * 45 degrees).
const vec2 kAround[8] = vec2[8](vec2(1.0, 0.0), vec2(0.707106781, 0.707106781), vec2(0.0, 1.0),
	vec2(-0.707106781, 0.707106781), vec2(-1.0, 0.0), vec2(-0.707106781, -0.707106781), vec2(0.0, -1.0),
	vec2(0.707106781, -0.707106781));

void main()
{
	vec2 e = fieldTexel;
	// The target is the field grid: this texel's own values are fetched.
	ivec2 texel = ivec2(gl_FragCoord.xy);
	vec4 F = texelFetch(fieldTex, texel, 0);
	vec4 P = texelFetch(physTex, texel, 0);
	vec4 V = texelFetch(physVTex, texel, 0);

	// Optical flow over a 5x5 window, Gaussian weighted.
	float sxx = 0.0, sxy = 0.0, syy = 0.0, sxt = 0.0, syt = 0.0;
	for (int j = -2; j <= 2; ++j) {
		for (int i = -2; i <= 2; ++i) {
			vec3 d = flowDeriv(texel + ivec2(3), i, j);
			vec2 g = d.xy;
			float t = d.z;
			float w = kWindow[abs(i)] * kWindow[abs(j)];
			sxx += g.x * g.x * w;
			sxy += g.x * g.y * w;
			syy += g.y * g.y * w;
			sxt += g.x * t * w;
			syt += g.y * t * w;
		}
	}

	// Regularised solve.
	float tr = sxx + syy;
	float lambda = 0.02 * tr + 0.001;
	float det = (sxx + lambda) * (syy + lambda) - sxy * sxy;
	vec2 vn = -vec2((syy + lambda) * sxt - sxy * syt, (sxx + lambda) * syt - sxy * sxt) / max(det, 1e-6);
	vn = clamp(vn, -4.0, 4.0);
	vn *= smoothstep(0.03, 0.09, length(vn));
	float wc = smoothstep(20.0, 200.0, tr) * warm;

	// Velocity carried from the neighbours, inside of the body weighted up.
	vec2 nbrSum = vec2(0.0);
	float nbrWeight = 0.0;
	for (int k = 0; k < 8; ++k) {
		vec2 q = uv + kAround[k] * e * 2.5;
		float m = 0.3 + texture(fieldTex, q).g;
		nbrSum += m * texture(physTex, q).rg;
		nbrWeight += m;
	}
	vec2 nbr = nbrSum / nbrWeight;

	float inside = smoothstep(0.3, 0.7, F.g);
	float keep = exp(-dt * (4.0 + (1.5 - 4.0) * inside));
	vec2 carried = (nbr + (P.rg - nbr) * 0.35) * keep;
	vec2 vel = (carried + (vn - carried) * 0.6 * wc) * warm;

	// Damped spring driven by the body's acceleration.
	vec2 acc = clamp((vel - P.rg) / dt, -6.0, 6.0);
	float k = 101.0;
	float c = 2.0 * 0.35 * sqrt(k);
	vec2 sv = V.rg + (-k * P.ba - c * V.rg - 3.0 * acc * inertia) * dt;
	vec2 D = clamp(P.ba + sv * dt, -0.08, 0.08);

	physVOut = vec4(sv * warm, F.g, F.a);
	physOut = vec4(vel, D * warm);
}
