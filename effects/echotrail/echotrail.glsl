/*{
  "INPUTS": [
    {"NAME": "Palette", "TYPE": "long", "DEFAULT": 0, "VALUES": [0, 1, 2, 3], "LABELS": ["Neon", "Ember", "Ice", "Source"]},
    {"NAME": "Echoes", "TYPE": "float", "DEFAULT": 0.7, "MIN": 0.0, "MAX": 1.0},
    {"NAME": "Delay", "TYPE": "float", "DEFAULT": 0.12, "MIN": 0.02, "MAX": 0.5},
    {"NAME": "Trail", "TYPE": "float", "DEFAULT": 0.5, "MIN": 0.0, "MAX": 1.0},
    {"NAME": "Drift", "TYPE": "float", "DEFAULT": 0.35, "MIN": 0.0, "MAX": 1.0},
    {"NAME": "Glow", "TYPE": "float", "DEFAULT": 0.6, "MIN": 0.0, "MAX": 1.0},
    {"NAME": "Motion_Sens", "TYPE": "float", "DEFAULT": 0.6, "MIN": 0.0, "MAX": 1.0},
    {"NAME": "Mix", "TYPE": "float", "DEFAULT": 1.0, "MIN": 0.0, "MAX": 1.0}
  ],
  "QORFX": {
    "NAME": "Qor Echotrail",
    "ID": "Q7E5",
    "SUBJECT": "Person Alpha",
    "AUTO_MATERIAL": "Light",
    "INERTIA": false,
    "HISTORY": {"FRAMES": 4},
    "PRE": {},
    "STATE": {"SCALE": 1.0, "STEPS": 2}
  }
}*/
// Qor Echotrail: a moving subject leaves a trail of light behind it.
// Three layers, under the live picture:
//   - a glowing smear: the subject's rim and its moving parts emit light
//     (fxPre, at a reduced size, blurred), which the state pass (fxState)
//     keeps from frame to frame, lets fade with "Trail" and carries upward
//     on a slow curling flow ("Drift");
//   - echoes: the last four captured input frames, one every "Delay"
//     seconds, shown as tinted ghosts where they differ from the live
//     picture, the older ones cooler and fainter;
//   - the live picture on top, so the subject stays crisp.
// "Motion_Sens" sets how strongly movement (the body velocity of the
// analysis) feeds the smear.

// State draws per frame; the header's STATE.STEPS asks the framework for
// the same number. Each one carries the smear half a frame's way.
#define ECHO_SUBSTEPS 2.0

// Four palettes over t in 0..1; "Source" follows the picture's own colour.
vec3 trailPalette(float t, vec3 source)
{
    int pal = int(Palette + 0.5);
    if (pal == 1) return grad4(t, hex(0xFFF59D), hex(0xFFB300), hex(0xFF3D00), hex(0xC2185B));
    if (pal == 2) return grad4(t, hex(0xFFFFFF), hex(0x84FFFF), hex(0x40C4FF), hex(0x536DFE));
    if (pal == 3) return mix(source, vec3(1.0), 0.15 * t);
    return grad4(t, hex(0x18FFFF), hex(0x2979FF), hex(0xD500F9), hex(0xFF4081));
}

// How strongly the body moves here, 0..1, scaled by "Motion_Sens".
float movement(vec2 p)
{
    float speed = length(bodyVel(p));
    float full = mix(0.9, 0.08, clamp(Motion_Sens, 0.0, 1.0));
    return smoothstep(0.01, full, speed);
}

// Premultiplied luma and coverage edges of the source around p, r pixels wide.
float rimAt(vec2 p, vec2 r)
{
    vec4 l = srcPM(p - vec2(r.x, 0.0));
    vec4 rr = srcPM(p + vec2(r.x, 0.0));
    vec4 d = srcPM(p - vec2(0.0, r.y));
    vec4 u = srcPM(p + vec2(0.0, r.y));
    vec2 ga = vec2(rr.a - l.a, u.a - d.a);
    vec2 gl = vec2(luma(rr.rgb) - luma(l.rgb), luma(u.rgb) - luma(d.rgb));
    return clamp(length(ga) * 1.4 + length(gl) * 0.8, 0.0, 1.0);
}

// The light the subject emits into the smear this frame (premultiplied):
// its rim always a little, its moving parts strongly, blurred over a small
// disc so that the trail starts soft.
vec4 fxPre(vec2 p)
{
    vec2 px = 1.0 / max(resolution, vec2(1.0));
    vec2 r = px * 2.0;
    float emit = 0.0;
    vec3 colour = vec3(0.0);
    float wsum = 0.0;
    for (int k = 0; k < 9; ++k) {
        float fk = float(k);
        float ang = 2.39996 * fk;
        float rad = k == 0 ? 0.0 : 4.0 * sqrt(fk / 8.0);
        vec2 q = p + vec2(cos(ang), sin(ang)) * rad * px;
        vec4 c = srcPM(q);
        float m = movement(q);
        float rim = rimAt(q, r);
        float w = k == 0 ? 2.0 : 1.0;
        emit += w * clamp(rim * (0.35 + 1.1 * m) + c.a * m * 0.12, 0.0, 1.0);
        colour += w * c.rgb;
        wsum += w;
    }
    emit /= wsum;
    // Wisps: the light comes out in fine strands that the flow then draws out.
    vec2 P = toP(p);
    emit *= 0.35 + 1.1 * vnoise(vec2(P.x * 26.0, P.y * 9.0 - time * 1.5));
    vec4 c = srcPM(p);
    vec3 source = colour / max(wsum * max(c.a, 0.05), 1e-4);
    float t = 0.5 + 0.5 * sin(time * 0.9 + p.y * 2.0);
    vec3 tint = trailPalette(t, clamp(source * 1.3, 0.0, 1.0));
    return vec4(tint * emit, emit);
}

// A slow curling flow (uv per second), mostly upward.
vec2 driftFlow(vec2 p)
{
    vec2 P = toP(p) * 2.5;
    float e = 0.02;
    float t = time * 0.15;
    float n0 = snoise(vec3(P, t));
    float nx = snoise(vec3(P + vec2(e, 0.0), t));
    float ny = snoise(vec3(P + vec2(0.0, e), t));
    vec2 curl = vec2(ny - n0, -(nx - n0)) / e;
    return (vec2(0.0, 0.22) + curl * 0.06) * Drift;
}

// The smear: the previous state carried along the flow, faded, with this
// frame's light laid over it on the first step.
vec4 fxState(vec2 p)
{
    float dt = stateDt / ECHO_SUBSTEPS;
    vec2 back = p - driftFlow(p) * dt;
    vec2 o = stateTexel * 0.5;
    vec4 prev = (stateAt(back) * 2.0 + stateAt(back + vec2(o.x, o.y)) + stateAt(back - vec2(o.x, o.y)) +
                 stateAt(back + vec2(o.x, -o.y)) + stateAt(back - vec2(o.x, -o.y))) / 6.0;
    float halfLife = mix(0.08, 2.5, Trail * Trail);
    prev *= exp2(-dt / halfLife);
    if (stateIter == 0 && Trail > 0.0) {
        vec4 light = preAt(p) * (0.3 + 0.6 * Trail);
        prev = light + prev * (1.0 - light.a);
    }
    return clamp(prev, 0.0, 1.0);
}

void main()
{
    vec2 uv = i_uv / maxUV;
    vec4 live = srcPM(uv);

    // The smear, with a slight prismatic split that follows the glow.
    vec2 split = vec2(2.5, 0.0) / max(resolution, vec2(1.0)) * (0.5 + Glow);
    vec4 trail = stateAt(uv);
    trail.r = stateAt(uv + split).r;
    trail.b = stateAt(uv - split).b;
    float boost = 0.5 + 1.2 * Glow;
    vec4 acc = vec4(min(trail.rgb * boost, vec3(1.0)), clamp(trail.a * boost, 0.0, 1.0));

    // Echoes, oldest first, each where it differs from the live picture.
    float span = max(4.0 * Delay, 0.08);
    for (int i = 3; i >= 0; --i) {
        if (i >= echoCount) continue;
        vec4 g = echoAt(i, uv);
        float age = clamp(echoAge[i] / span, 0.0, 1.0);
        float differs = smoothstep(0.04, 0.25, length(g - live));
        float w = Echoes * (1.0 - 0.7 * age) * differs;
        vec3 straight = g.a > 1e-4 ? g.rgb / g.a : vec3(0.0);
        vec3 tint = trailPalette(0.15 + 0.85 * age, straight);
        vec3 ghost = mix(straight, tint, 0.75) * (0.45 + 0.75 * luma(straight));
        acc = over(vec4(clamp(ghost, 0.0, 1.0) * g.a * w, g.a * w), acc);
    }

    vec4 outc = over(live, acc);
    // A little of the glow also lies over the subject's own edge.
    outc.rgb += trail.rgb * 0.25 * Glow * live.a;
    fragColor = safePM(mix(live, outc, Mix));
}
