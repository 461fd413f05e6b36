#version 410 core
// Body velocity and spring, one texel of the field grid. Both stages compute
// the same values from the previous textures; stage 0 writes the spring
// velocity and this frame's tracking signal, stage 1 the body velocity and
// the spring displacement.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D fieldTex;  // mask field: g soft mask, a luma
uniform sampler2D physTex;   // previous rg body velocity, ba displacement
uniform sampler2D physVTex;  // previous rg spring velocity, b soft mask, a luma
uniform vec2 fieldTexel;
uniform float dt;
uniform float warm;
uniform float inertia;
uniform float stage;

float sig(vec2 q)
{
	vec4 f = texture(fieldTex, q);
	return 0.75 * f.g + 0.25 * f.a;
}

void main()
{
	vec2 e = fieldTexel;
	vec4 F = texture(fieldTex, uv);
	vec4 P = texture(physTex, uv);
	vec4 V = texture(physVTex, uv);

	// Optical flow over a 5x5 window, Gaussian weighted.
	float sxx = 0.0, sxy = 0.0, syy = 0.0, sxt = 0.0, syt = 0.0;
	for (int j = -2; j <= 2; ++j) {
		for (int i = -2; i <= 2; ++i) {
			vec2 q = uv + vec2(float(i), float(j)) * e * 1.5;
			vec2 g = vec2((sig(q + vec2(e.x, 0.0)) - sig(q - vec2(e.x, 0.0))) / (2.0 * e.x),
				(sig(q + vec2(0.0, e.y)) - sig(q - vec2(0.0, e.y))) / (2.0 * e.y));
			vec4 pv = texture(physVTex, q);
			float t = (sig(q) - (0.75 * pv.b + 0.25 * pv.a)) / dt;
			float w = exp(-float(i * i + j * j) * 0.25);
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
		float a = 6.2831853 * float(k) / 8.0;
		vec2 q = uv + vec2(cos(a), sin(a)) * e * 2.5;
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

	if (stage < 0.5) {
		fragColor = vec4(sv * warm, F.g, F.a);
	} else {
		fragColor = vec4(vel, D * warm);
	}
}
