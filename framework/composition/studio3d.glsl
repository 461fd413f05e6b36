
// ---------------------------------------------------------------- studio 3D light
// The blurred mask field read as an inflated height field (rounded like a
// body), with fine relief from the picture's luma. Every model here is
// normalised so that a flat input (no mask edge, full-frame field) looks
// unchanged.

// The mask field around uv as the studio lights see it, over two field
// texels: the field itself, the gradient of the inflated body's height, the
// luma relief (inside the body only) and the crisp silhouette.
struct FxRelief
{
    vec4 F;
    vec2 gB;
    vec2 gL;
    vec2 gM;
};

FxRelief fxRelief(vec2 uv)
{
    vec2 e = fieldTexel * 2.0;
    vec4 F = field(uv);
    vec4 Fx1 = field(uv + vec2(e.x, 0.0));
    vec4 Fx0 = field(uv - vec2(e.x, 0.0));
    vec4 Fy1 = field(uv + vec2(0.0, e.y));
    vec4 Fy0 = field(uv - vec2(0.0, e.y));
    FxRelief R;
    R.F = F;
    R.gB = vec2((0.65 * Fx1.b + 0.35 * Fx1.g) - (0.65 * Fx0.b + 0.35 * Fx0.g),
                (0.65 * Fy1.b + 0.35 * Fy1.g) - (0.65 * Fy0.b + 0.35 * Fy0.g));
    R.gL = vec2(Fx1.a - Fx0.a, Fy1.a - Fy0.a) * (F.r < 0.2 ? 0.0 : 1.0);
    R.gM = vec2(Fx1.r - Fx0.r, Fy1.r - Fy0.r);
    return R;
}

// Relights a straight colour in place by amt (0..1).
vec3 vol3D(vec3 col, vec2 uv, float amt)
{
    if (amt <= 0.001) return col;
    FxRelief R = fxRelief(uv);
    vec4 F = R.F;
    vec3 N = normalize(vec3(-(7.0 * R.gB + 1.2 * R.gM + 1.8 * R.gL), 1.0));

    vec3 Ld = normalize(vec3(-0.45, 0.55, 0.7));
    vec3 H = normalize(Ld + vec3(0.0, 0.0, 1.0));
    // What a flat surface receives: dividing by it keeps flat areas unchanged.
    float flatD = 0.3 + Ld.z;
    float flatS = pow(H.z, 40.0);

    float dif = (0.3 + clamp(dot(N, Ld), 0.0, 1.0)) / flatD;
    float rim = pow(1.0 - clamp(N.z, 0.0, 1.0), 1.6);
    float spc = max(pow(clamp(dot(N, H), 0.0, 1.0), 40.0) - flatS, 0.0);
    float ao = F.b <= 0.98 ? 0.55 + 0.45 * smoothstep(0.0, 0.6, F.b) : 1.0;
    vec3 lit = col * dif * ao + (0.6 * col + 0.4) * rim * 0.7 + spc * 0.55;
    return mix(col, lit, amt * smoothstep(0.02, 0.25, F.r + 0.5 * F.g));
}

// vol3D for a premultiplied colour. vol3D's rim and highlight can lift a
// straight colour above 1; bounded here so that rgb never exceeds alpha.
vec4 vol3DPM(vec4 pm, vec2 uv, float amt)
{
    vec3 c = pm.a > 1e-4 ? clamp(pm.rgb / pm.a, 0.0, 1.0) : vec3(0.0);
    return vec4(clamp(vol3D(c, uv, amt), 0.0, 1.0) * pm.a, pm.a);
}

// A glossy tube lying along a contour of the wide field channel; premultiplied.
vec4 rimTube3(vec2 uv, float width, vec3 c0, vec3 c1, vec3 hi, float gloss, float inset, float lumpy)
{
    if (width <= 0.001) return vec4(0.0);
    float hw = 0.05 + 0.14 * width;
    float cb = 0.5 + 0.2 * inset;
    vec2 pp = uv * vec2(resolution.x / max(resolution.y, 1.0), 1.0);
    float nz = (fbm2(7.0 * pp + vec2(0.0, 0.1 * time)) - 0.5) * lumpy * 1.2;
    float b = field(uv).b;
    float w = 1.0 - abs(b - cb) / hw + nz;
    if (w <= 0.0) return vec4(0.0);
    vec2 e = fieldTexel * 1.5;
    float wx = abs(field(uv + vec2(e.x, 0.0)).b - cb) - abs(field(uv - vec2(e.x, 0.0)).b - cb);
    float wy = abs(field(uv + vec2(0.0, e.y)).b - cb) - abs(field(uv - vec2(0.0, e.y)).b - cb);
    float prof = sqrt(clamp(w, 0.0, 1.0));
    vec3 N = normalize(vec3(vec2(wx, wy) / hw * 5.0 / max(prof, 0.2) + vec2(nz, nz) * 0.6, 1.0));
    vec3 Ld = normalize(vec3(-0.4, 0.6, 0.7));
    float df = max(dot(N, Ld), 0.0);
    float sp = pow(max(dot(reflect(-Ld, N), vec3(0.0, 0.0, 1.0)), 0.0), 20.0 + 60.0 * gloss);
    float fr = (1.0 - N.z) * (1.0 - N.z);
    vec3 colour = mix(c0, c1, df) * (0.45 + 0.7 * df) + hi * sp * (0.4 + gloss) + c1 * fr * 0.35;
    float al = smoothstep(0.0, 0.15, w);
    // The highlight and fresnel terms can pass 1: a premultiplied layer is
    // never brighter than its coverage.
    return vec4(clamp(colour, 0.0, 1.0) * al, al);
}

// Turns a finished premultiplied effect colour into a studio shot: dome
// lighting, a key light that swings with the body's motion, clear coat, a
// glossy outline tube in the effect's own colours and a drop shadow.
vec4 make3DPM(vec4 fx, vec2 uv, float relief, float edge, float shadow)
{
    FxRelief R = fxRelief(uv);
    vec4 F = R.F;
    vec3 N = normalize(vec3(-(7.5 * R.gB + 2.2 * R.gL) * relief, 1.0));

    vec3 c = fx.a > 1e-4 ? clamp(fx.rgb / fx.a, 0.0, 1.0) : vec3(0.0);
    float cm = max(c.r, max(c.g, c.b));
    vec3 hueC = cm > 1e-3 ? c / cm : vec3(1.0);

    // Key light follows the body's velocity so that reflections slide with it.
    vec2 bv = bodyVel(uv) * 1.6;
    vec3 Lk = normalize(vec3(-0.45 - 0.5 * bv.x, 0.62 - 0.5 * bv.y, 0.62));
    vec3 Lr = normalize(vec3(0.75, 0.25, -0.35));
    vec3 Lf = normalize(vec3(0.5, -0.3, 0.8));
    vec3 V = vec3(0.0, 0.0, 1.0);

    float dk = max(dot(N, Lk), 0.0);
    float df = max(dot(N, Lf), 0.0);
    float wrapR = clamp((dot(N, Lr) + 0.55) / 1.55, 0.0, 1.0);
    float fres = pow(1.0 - max(N.z, 0.0), 2.5);
    vec3 Hk = normalize(Lk + V);
    float coat = pow(max(dot(N, Hk), 0.0), 110.0);
    float broad = pow(max(dot(N, Hk), 0.0), 14.0);
    float ao = 0.55 + 0.45 * smoothstep(0.45, 0.92, F.b);

    vec3 lit = c * (vec3(1.0, 0.96, 0.9) * dk + vec3(0.75, 0.85, 1.0) * df * 0.28 + 0.4) * ao
             + vec3(1.0, 0.97, 0.92) * (0.95 * coat + 0.18 * broad)
             + mix(vec3(0.65, 0.8, 1.0), hueC, 0.65) * fres * wrapR * 0.9;
    // Filmic tone map, then a little extra saturation to keep the colours vivid.
    lit = 1.0 - exp(-1.7 * lit);
    float grey = 0.299 * lit.r + 0.587 * lit.g + 0.114 * lit.b;
    lit = vec3(grey) + (lit - vec3(grey)) * 1.18;
    // The saturation push leaves 0..1 for saturated colours (a pure red
    // reaches 1.1 in r and below 0 in g and b).
    lit = clamp(lit, 0.0, 1.0);
    vec4 r = vec4(mix(c, lit, clamp(1.1 * relief, 0.0, 1.0)) * fx.a, fx.a);

    // Outline tube tinted by the effect's colour, or by the input a little
    // inside the outline where the effect is transparent.
    vec2 g = fieldGrad(uv, 2);
    vec2 inw = length(g) > 1e-3 ? normalize(g) * 0.015 : vec2(0.0);
    vec4 s4 = srcPM(uv + inw);
    vec3 tint = fx.a > 0.25 ? c : (s4.a > 1e-3 ? s4.rgb / s4.a : vec3(0.6));
    vec4 rim = rimTube3(uv, edge, 0.3 * tint, 1.15 * tint + 0.05, vec3(1.0), 0.9, 0.35, 0.55);
    vec4 res = over(rim, r);

    // Soft drop shadow and tight contact shadow, offset right and down.
    float sh = 0.55 * smoothstep(0.05, 0.55, field(uv + vec2(-0.02, 0.032)).b)
             + 0.35 * smoothstep(0.3, 0.6, field(uv + vec2(-0.004, 0.006)).b);
    return over(res, vec4(0.0, 0.0, 0.0, clamp(sh * shadow, 0.0, 0.9) * (1.0 - res.a)));
}
