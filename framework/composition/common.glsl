// QorFX common shader library: analysis uniforms and accessors, coordinates,
// hashes and noise, colour helpers, input and mask access, physics helpers.
// Colours are premultiplied unless a function says straight; uv runs 0..1
// over the visible picture; P space multiplies x by the aspect ratio so that
// the picture is one unit high. Every accessor clamps its coordinate.

#define PI 3.14159265359
#define TAU 6.28318530718

// ---------------------------------------------------------------- uniforms
uniform vec2 maxUV;            // used part of the input texture
uniform sampler2D maskField;   // r mask, g small blur, b wide blur, a luma
uniform vec2 fieldTexel;       // one texel of the analysis grid
uniform float beatClock;       // host bars elapsed, fractional
uniform sampler2D motionField; // r motion history, g raw motion, b luma
uniform sampler2D physField;   // rg body velocity (uv/s), ba spring displacement (uv)
uniform sampler2D subjectTex;  // texel 0: rg the subject's held velocity (uv/s), b seconds still, a coverage
uniform sampler2D stateTex;    // the effect's memory from the previous frame
uniform vec2 stateTexel;
uniform float stateDt;
uniform int stateIter;         // which state step this draw is, 0 .. STEPS-1 (the state pass only)
uniform sampler2D echoTex0;    // past frames, newest first
uniform sampler2D echoTex1;
uniform sampler2D echoTex2;
uniform sampler2D echoTex3;
uniform vec4 echoAge;
uniform int echoCount;
uniform sampler2D preTex;      // the pre pass's output
uniform vec2 preTexel;

// ---------------------------------------------------------------- coordinates
float ASPECT() { return resolution.x / max(resolution.y, 1.0); }
float PX() { return 1.0 / max(resolution.y, 1.0); }
vec2 toP(vec2 uv) { return vec2(uv.x * ASPECT(), uv.y); }
vec2 toUV(vec2 P) { return vec2(P.x / ASPECT(), P.y); }
// Counter-clockwise rotation by a: columns (cos a, sin a) and (-sin a, cos a).
mat2 rot2(float a)
{
    float c = cos(a);
    float s = sin(a);
    return mat2(c, s, -s, c);
}

// ---------------------------------------------------------------- memory and analysis
vec4 motionAt(vec2 p) { return texture(motionField, clamp(p, 0.0, 1.0)); }
// The body's velocity where p is: carried inside the subject, fading to
// (0, 0) outside it.
vec2 bodyVel(vec2 p) { return texture(physField, clamp(p, 0.0, 1.0)).rg; }
vec2 inertiaD(vec2 p) { return texture(physField, clamp(p, 0.0, 1.0)).ba; }

vec4 echoAt(int i, vec2 p)
{
    vec2 c = clamp(p, 0.0, 1.0);
    if (i == 0) return texture(echoTex0, c);
    if (i == 1) return texture(echoTex1, c);
    if (i == 2) return texture(echoTex2, c);
    return texture(echoTex3, c);
}

// The state and the pre result read as empty (transparent black) while
// their target does not exist: the framework then sends a texel size of 0,
// and the unit holds no texture (which would read as opaque black).
vec4 stateAt(vec2 p) { return stateTexel.x > 0.0 ? texture(stateTex, clamp(p, 0.0, 1.0)) : vec4(0.0); }
vec4 stateCell(vec2 p)
{
    if (stateTexel.x <= 0.0) return vec4(0.0);
    ivec2 size = textureSize(stateTex, 0);
    ivec2 cell = clamp(ivec2(p * vec2(size)), ivec2(0), size - 1);
    return texelFetch(stateTex, cell, 0);
}

// One state texel by its integer cell (clamped to the target), and the
// target's size in texels; (0, 0, 0, 0) and (0, 0) while there is no target.
ivec2 stateSize() { return stateTexel.x > 0.0 ? textureSize(stateTex, 0) : ivec2(0); }
vec4 stateFetch(ivec2 cell)
{
    if (stateTexel.x <= 0.0) return vec4(0.0);
    ivec2 size = textureSize(stateTex, 0);
    return texelFetch(stateTex, clamp(cell, ivec2(0), size - 1), 0);
}

vec4 preAt(vec2 p) { return preTexel.x > 0.0 ? texture(preTex, clamp(p, 0.0, 1.0)) : vec4(0.0); }
vec4 preCell(vec2 p)
{
    if (preTexel.x <= 0.0) return vec4(0.0);
    ivec2 size = textureSize(preTex, 0);
    ivec2 cell = clamp(ivec2(p * vec2(size)), ivec2(0), size - 1);
    return texelFetch(preTex, cell, 0);
}

// The subject's overall velocity (frame units per second): how the centre
// of the whole subject moves, held for half a second after it stops or
// leaves and then fading out; and the seconds since it last moved (at most
// 60, and 60 before it has moved at all).
vec2 subjectVel() { return texelFetch(subjectTex, ivec2(0), 0).rg; }
float subjectStill() { return texelFetch(subjectTex, ivec2(0), 0).b; }

// ---------------------------------------------------------------- hashes
// Stateless float hashes: the same input gives the same value in every frame.
float hash11(float p)
{
    p = fract(p * 0.1031);
    p *= p + 33.33;
    p *= p + p;
    return fract(p);
}

float hash21(vec2 p)
{
    vec3 q = fract(p.xyx * 0.1031);
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}

vec2 hash22(vec2 p)
{
    vec3 q = fract(p.xyx * vec3(0.1031, 0.1030, 0.0973));
    q += dot(q, q.yzx + 33.33);
    return fract((q.xx + q.yz) * q.zy);
}

// Note the (y, x, z) swizzle in the mixing step, unlike hash21 and hash22.
vec3 hash32(vec2 p)
{
    vec3 q = fract(p.xyx * vec3(0.1031, 0.1030, 0.0973));
    q += dot(q, q.yxz + 33.33);
    return fract((q.xxy + q.yzz) * q.zyx);
}

// ---------------------------------------------------------------- noise
float vnoise(vec2 p)
{
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    return mix(mix(hash21(i), hash21(i + vec2(1.0, 0.0)), u.x),
               mix(hash21(i + vec2(0.0, 1.0)), hash21(i + vec2(1.0, 1.0)), u.x), u.y);
}

vec3 _m289(vec3 x) { return x - floor(x / 289.0) * 289.0; }
vec4 _m289(vec4 x) { return x - floor(x / 289.0) * 289.0; }
vec4 _perm(vec4 x) { return _m289((x * 34.0 + 1.0) * x); }
vec4 _tis(vec4 r) { return 1.79284291400159 - 0.85373472095314 * r; }

// 3-D simplex noise, about -1..1.
float snoise(vec3 v)
{
    const vec2 C = vec2(1.0 / 6.0, 1.0 / 3.0);
    const vec4 D = vec4(0.0, 0.5, 1.0, 2.0);

    vec3 i = floor(v + dot(v, C.yyy));
    vec3 x0 = v - i + dot(i, C.xxx);

    vec3 g = step(x0.yzx, x0.xyz);
    vec3 l = 1.0 - g;
    vec3 i1 = min(g.xyz, l.zxy);
    vec3 i2 = max(g.xyz, l.zxy);
    vec3 x1 = x0 - i1 + C.xxx;
    vec3 x2 = x0 - i2 + C.yyy;
    vec3 x3 = x0 - D.yyy;

    i = _m289(i);
    vec4 p = _perm(_perm(_perm(i.z + vec4(0.0, i1.z, i2.z, 1.0))
                         + i.y + vec4(0.0, i1.y, i2.y, 1.0))
                   + i.x + vec4(0.0, i1.x, i2.x, 1.0));

    float n_ = 0.142857142857;
    vec3 ns = n_ * D.wyz - D.xzx;
    vec4 j = p - 49.0 * floor(p * ns.z * ns.z);
    vec4 x_ = floor(j * ns.z);
    vec4 y_ = floor(j - 7.0 * x_);
    vec4 x = x_ * ns.x + ns.yyyy;
    vec4 y = y_ * ns.x + ns.yyyy;
    vec4 h = 1.0 - abs(x) - abs(y);
    vec4 b0 = vec4(x.xy, y.xy);
    vec4 b1 = vec4(x.zw, y.zw);
    vec4 s0 = floor(b0) * 2.0 + 1.0;
    vec4 s1 = floor(b1) * 2.0 + 1.0;
    vec4 sh = -step(h, vec4(0.0));
    vec4 a0 = b0.xzyw + s0.xzyw * sh.xxyy;
    vec4 a1 = b1.xzyw + s1.xzyw * sh.zzww;
    vec3 p0 = vec3(a0.xy, h.x);
    vec3 p1 = vec3(a0.zw, h.y);
    vec3 p2 = vec3(a1.xy, h.z);
    vec3 p3 = vec3(a1.zw, h.w);

    vec4 norm = _tis(vec4(dot(p0, p0), dot(p1, p1), dot(p2, p2), dot(p3, p3)));
    p0 *= norm.x;
    p1 *= norm.y;
    p2 *= norm.z;
    p3 *= norm.w;

    vec4 m = max(0.6 - vec4(dot(x0, x0), dot(x1, x1), dot(x2, x2), dot(x3, x3)), 0.0);
    m = m * m;
    return 42.0 * dot(m * m, vec4(dot(p0, x0), dot(p1, x1), dot(p2, x2), dot(p3, x3)));
}

// Five octaves of value noise, 0..1.
float fbm2(vec2 p)
{
    float s = 0.0;
    float a = 0.5;
    for (int k = 0; k < 5; ++k) {
        s += a * vnoise(p);
        p = rot2(0.5) * p * 2.03 + 11.7;
        a *= 0.5;
    }
    return s / 0.96875;
}

// Four octaves of simplex noise, about 0..1.
float fbm3(vec3 p)
{
    float s = 0.0;
    float a = 0.5;
    for (int k = 0; k < 4; ++k) {
        s += a * snoise(p);
        p = p * 2.02 + vec3(5.1, 1.7, 9.3);
        a *= 0.5;
    }
    return 0.5 + 0.5 * s / 0.9375;
}

// ---------------------------------------------------------------- colour
float luma(vec3 c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }

// Four-stop gradient over t in 0..1.
vec3 grad4(float t, vec3 a, vec3 b, vec3 c, vec3 d)
{
    t = clamp(t, 0.0, 1.0) * 3.0;
    if (t < 1.0) return mix(a, b, t);
    if (t < 2.0) return mix(b, c, t - 1.0);
    return mix(c, d, t - 2.0);
}

// Colour from 0xRRGGBB.
vec3 hex(int h)
{
    return vec3(float((h >> 16) & 255), float((h >> 8) & 255), float(h & 255)) / 255.0;
}

// Straight colour and coverage to premultiplied.
vec4 outPM(vec3 c, float a)
{
    a = clamp(a, 0.0, 1.0);
    return vec4(clamp(c, 0.0, 1.0) * a, a);
}

// Final guard, as GPUs store into 8-bit targets: a NaN channel becomes 0 on
// its own (the other channels stay), infinities clamp to 0 or 1; then a
// valid premultiplied colour (rgb never above alpha, so no bright fringes).
vec4 safePM(vec4 c)
{
    c = clamp(mix(c, vec4(0.0), isnan(c)), 0.0, 1.0);
    return vec4(min(c.rgb, vec3(c.a)), c.a);
}

// Premultiplied over.
vec4 over(vec4 top, vec4 under) { return top + under * (1.0 - top.a); }

// Lays a premultiplied overlay onto a straight colour and its alpha.
void hudOver(inout vec3 col, inout float alpha, vec4 hud)
{
    float na = hud.a + alpha * (1.0 - hud.a);
    if (na > 1e-4) {
        col = (hud.rgb + col * alpha * (1.0 - hud.a)) / na;
    }
    alpha = na;
}

// ---------------------------------------------------------------- input and mask field
// Defined by input_coord.glsl, which follows this text.
vec2 fxInputCoord(vec2 p);

vec4 srcPM(vec2 p) { return texture(inputTexture, fxInputCoord(p)); }

vec3 srcRGB(vec2 p)
{
    vec4 c = srcPM(p);
    return c.a > 1e-4 ? c.rgb / c.a : vec3(0.0);
}

vec4 field(vec2 p) { return texture(maskField, clamp(p, 0.0, 1.0)); }

// Gradient of one field channel in uv units, pointing into the person.
vec2 fieldGrad(vec2 p, int ch)
{
    vec2 e = fieldTexel * 1.5;
    return vec2((field(p + vec2(e.x, 0.0))[ch] - field(p - vec2(e.x, 0.0))[ch]) / (2.0 * e.x),
                (field(p + vec2(0.0, e.y))[ch] - field(p - vec2(0.0, e.y))[ch]) / (2.0 * e.y));
}

// The person mask at full resolution, with the mask pass's rules on one sample.
float maskAt(vec2 p)
{
    vec4 c = srcPM(p);
    if (Scope < 0.5) return 1.0;
    int m = int(Mask_Source + 0.5);
    if (m == 1) {
        vec3 s = c.a > 1e-4 ? c.rgb / c.a : vec3(0.0);
        float k = smoothstep(Luma_Key - 0.04, Luma_Key + 0.04, luma(s));
        return c.a < 1e-4 ? 0.0 : k;
    }
    if (m == 2) return 1.0;
    return c.a;
}

// ---------------------------------------------------------------- physics in P space
// Body velocity in P units per second.
vec2 bodyVelP(vec2 p)
{
    vec2 v = bodyVel(p) * 1.6;
    return vec2(v.x * ASPECT(), v.y);
}

// The spring's lag and overshoot in P units.
vec2 inertiaP(vec2 p)
{
    vec2 d = inertiaD(p);
    return vec2(d.x * ASPECT(), d.y) * Inertia;
}
