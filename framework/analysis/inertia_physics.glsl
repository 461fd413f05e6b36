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
uniform sampler2D nbrTex;    // rg previous body velocity x m, b m = 0.3 + soft mask; 3-texel margin
uniform vec2 derivTexel;     // one texel of derivTex and nbrTex
uniform float dt;
uniform float warm;
uniform float inertia;

// Window sample i (-2..2) along an axis lies 1.5 i texels from the centre.
// Read filtered from the derivative texture (with its margin), at literal
// offsets: the texel's centre plus 3 margin texels plus the offset.
vec3 flowDeriv(vec2 centre, float dx, float dy)
{
	return texture(derivTex, (centre + vec2(dx, dy)) * derivTexel).rgb;
}

// The same for a sample on a texel centre (both offsets whole texels): one
// texel fetch, which is what the filtered read there returns.
vec3 flowDerivTexel(ivec2 texel, int dx, int dy)
{
	return texelFetch(derivTex, texel + ivec2(3 + dx, 3 + dy), 0).rgb;
}

// Adds window sample d with weight w to the flow sums.
void accumulate(vec3 d, float w, inout float sxx, inout float sxy, inout float syy, inout float sxt,
	inout float syt)
{
	vec2 wd = d.xy * w;
	sxx += wd.x * d.x;
	sxy += wd.x * d.y;
	syy += wd.y * d.y;
	sxt += wd.x * d.z;
	syt += wd.y * d.z;
}

// Adds the neighbour at centre + o (in texels of nbrTex): the weighted
// velocity and the weight m = 0.3 + soft mask, packed by the derivative pass.
void neighbour(vec2 centre, vec2 o, inout vec2 sum, inout float weight)
{
	vec3 n = texture(nbrTex, (centre + o) * derivTexel).rgb;
	sum += n.xy;
	weight += n.z;
}

void main()
{
	// The target is the field grid: this texel's own values are fetched.
	ivec2 texel = ivec2(gl_FragCoord.xy);
	vec4 F = texelFetch(fieldTex, texel, 0);
	vec4 P = texelFetch(physTex, texel, 0);
	vec4 V = texelFetch(physVTex, texel, 0);

	// This texel's centre in the derivative texture (3 margin texels).
	vec2 centre = vec2(texel) + 3.5;

	// Optical flow over a 5x5 window, Gaussian weighted: sample (i, j) has the
	// weight exp(-(i*i + j*j) * 0.25).
	float sxx = 0.0, sxy = 0.0, syy = 0.0, sxt = 0.0, syt = 0.0;
	accumulate(flowDerivTexel(texel, -3, -3), 0.135335283, sxx, sxy, syy, sxt, syt);
	accumulate(flowDeriv(centre, -1.5, -3.0), 0.286504797, sxx, sxy, syy, sxt, syt);
	accumulate(flowDerivTexel(texel, 0, -3), 0.367879441, sxx, sxy, syy, sxt, syt);
	accumulate(flowDeriv(centre, 1.5, -3.0), 0.286504797, sxx, sxy, syy, sxt, syt);
	accumulate(flowDerivTexel(texel, 3, -3), 0.135335283, sxx, sxy, syy, sxt, syt);
	accumulate(flowDeriv(centre, -3.0, -1.5), 0.286504797, sxx, sxy, syy, sxt, syt);
	accumulate(flowDeriv(centre, -1.5, -1.5), 0.60653066, sxx, sxy, syy, sxt, syt);
	accumulate(flowDeriv(centre, 0.0, -1.5), 0.778800783, sxx, sxy, syy, sxt, syt);
	accumulate(flowDeriv(centre, 1.5, -1.5), 0.60653066, sxx, sxy, syy, sxt, syt);
	accumulate(flowDeriv(centre, 3.0, -1.5), 0.286504797, sxx, sxy, syy, sxt, syt);
	accumulate(flowDerivTexel(texel, -3, 0), 0.367879441, sxx, sxy, syy, sxt, syt);
	accumulate(flowDeriv(centre, -1.5, 0.0), 0.778800783, sxx, sxy, syy, sxt, syt);
	accumulate(flowDerivTexel(texel, 0, 0), 1.0, sxx, sxy, syy, sxt, syt);
	accumulate(flowDeriv(centre, 1.5, 0.0), 0.778800783, sxx, sxy, syy, sxt, syt);
	accumulate(flowDerivTexel(texel, 3, 0), 0.367879441, sxx, sxy, syy, sxt, syt);
	accumulate(flowDeriv(centre, -3.0, 1.5), 0.286504797, sxx, sxy, syy, sxt, syt);
	accumulate(flowDeriv(centre, -1.5, 1.5), 0.60653066, sxx, sxy, syy, sxt, syt);
	accumulate(flowDeriv(centre, 0.0, 1.5), 0.778800783, sxx, sxy, syy, sxt, syt);
	accumulate(flowDeriv(centre, 1.5, 1.5), 0.60653066, sxx, sxy, syy, sxt, syt);
	accumulate(flowDeriv(centre, 3.0, 1.5), 0.286504797, sxx, sxy, syy, sxt, syt);
	accumulate(flowDerivTexel(texel, -3, 3), 0.135335283, sxx, sxy, syy, sxt, syt);
	accumulate(flowDeriv(centre, -1.5, 3.0), 0.286504797, sxx, sxy, syy, sxt, syt);
	accumulate(flowDerivTexel(texel, 0, 3), 0.367879441, sxx, sxy, syy, sxt, syt);
	accumulate(flowDeriv(centre, 1.5, 3.0), 0.286504797, sxx, sxy, syy, sxt, syt);
	accumulate(flowDerivTexel(texel, 3, 3), 0.135335283, sxx, sxy, syy, sxt, syt);

	// Regularised solve.
	float tr = sxx + syy;
	float lambda = 0.02 * tr + 0.001;
	float det = (sxx + lambda) * (syy + lambda) - sxy * sxy;
	vec2 vn = -vec2((syy + lambda) * sxt - sxy * syt, (sxx + lambda) * syt - sxy * sxt) / max(det, 1e-6);
	vn = clamp(vn, -4.0, 4.0);
	vn *= smoothstep(0.03, 0.09, length(vn));
	float wc = smoothstep(20.0, 200.0, tr) * warm;

	// Velocity carried from the neighbours, inside of the body weighted up:
	// eight reads 2.5 texels away at every 45 degrees.
	vec2 nbrSum = vec2(0.0);
	float nbrWeight = 0.0;
	neighbour(centre, vec2(1.0, 0.0) * 2.5, nbrSum, nbrWeight);
	neighbour(centre, vec2(0.707106781, 0.707106781) * 2.5, nbrSum, nbrWeight);
	neighbour(centre, vec2(0.0, 1.0) * 2.5, nbrSum, nbrWeight);
	neighbour(centre, vec2(-0.707106781, 0.707106781) * 2.5, nbrSum, nbrWeight);
	neighbour(centre, vec2(-1.0, 0.0) * 2.5, nbrSum, nbrWeight);
	neighbour(centre, vec2(-0.707106781, -0.707106781) * 2.5, nbrSum, nbrWeight);
	neighbour(centre, vec2(0.0, -1.0) * 2.5, nbrSum, nbrWeight);
	neighbour(centre, vec2(0.707106781, -0.707106781) * 2.5, nbrSum, nbrWeight);
	vec2 nbr = nbrSum / nbrWeight;

	float inside = smoothstep(0.3, 0.7, F.g);
	float keep = exp(-dt * (4.0 + (1.5 - 4.0) * inside));
	vec2 carried = (nbr + (P.rg - nbr) * 0.35) * keep;
	vec2 vel = (carried + (vn - carried) * 0.6 * wc) * warm;

	// Damped spring driven by the body's acceleration.
	vec2 acc = clamp((vel - P.rg) / dt, -6.0, 6.0);
	float k = 101.0;
	float damping = 2.0 * 0.35 * sqrt(k);
	vec2 sv = V.rg + (-k * P.ba - damping * V.rg - 3.0 * acc * inertia) * dt;
	vec2 D = clamp(P.ba + sv * dt, -0.08, 0.08);

	physVOut = vec4(sv * warm, F.g, F.a);
	physOut = vec4(vel, D * warm);
}
