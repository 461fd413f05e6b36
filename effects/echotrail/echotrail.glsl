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
    "HISTORY": {"FRAMES": 4, "SCALE": 0.5, "MAX_PIXELS": 129600},
    "PRE": {"SCALE": 0.5, "MAX_PIXELS": 129600},
    "STATE": {"SCALE": 0.5, "STEPS": 1, "MAX_PIXELS": 129600}
  }
}*/
// Qor Echotrail: a moving subject leaves a trail of light behind it.
// Three layers, under the live picture:
//   - a glowing smear: the subject's rim and its moving parts emit light,
//     which the state pass (fxState, at a reduced size) keeps from frame to
//     frame, lets fade with "Trail" and carries upward on a slow curling
//     flow ("Drift");
//   - echoes: the last four captured input frames, one every "Delay"
//     seconds, shown as tinted ghosts where they differ from the live
//     picture, the older ones cooler and fainter; the pre pass (fxPre)
//     lays the four together once per frame at the echo frames' own size,
//     and the main pass reads the result once;
//   - the live picture on top, so the subject stays crisp.
// "Motion_Sens" sets how strongly movement (the body velocity of the
// analysis) feeds the smear.

// The four stops of a palette; "Source" (3) has none of its own.
void paletteStops(int pal, out vec3 a, out vec3 b, out vec3 c, out vec3 d)
{
    a = pal == 1 ? hex(0xFFF59D) : pal == 2 ? hex(0xFFFFFF) : hex(0x18FFFF);
    b = pal == 1 ? hex(0xFFB300) : pal == 2 ? hex(0x84FFFF) : hex(0x2979FF);
    c = pal == 1 ? hex(0xFF3D00) : pal == 2 ? hex(0x40C4FF) : hex(0xD500F9);
    d = pal == 1 ? hex(0xC2185B) : pal == 2 ? hex(0x536DFE) : hex(0xFF4081);
}

// Four palettes over t in 0..1; "Source" follows the picture's own colour.
vec3 trailPalette(float t, vec3 source)
{
    int pal = int(Palette + 0.5);
    vec3 a, b, c, d;
    paletteStops(pal, a, b, c, d);
    return pal == 3 ? mix(source, vec3(1.0), 0.15 * t) : grad4(t, a, b, c, d);
}

// How strongly the body moves here, 0..1, scaled by "Motion_Sens".
float movement(vec2 p)
{
    float speed = length(bodyVel(p));
    float full = mix(0.9, 0.08, clamp(Motion_Sens, 0.0, 1.0));
    return smoothstep(0.01, full, speed);
}

// The light the subject emits into the smear this frame (premultiplied):
// its rim always a little, its moving parts strongly. The rim is the
// source's coverage and luma gradient over r; the state's bilinear reads
// soften it further.
vec4 emitLight(vec2 p, vec2 r)
{
    vec4 c = srcPM(p);
    vec4 l = srcPM(p - vec2(r.x, 0.0));
    vec4 rr = srcPM(p + vec2(r.x, 0.0));
    vec4 dn = srcPM(p - vec2(0.0, r.y));
    vec4 up = srcPM(p + vec2(0.0, r.y));
    vec2 ga = vec2(rr.a - l.a, up.a - dn.a);
    vec2 gl = vec2(luma(rr.rgb) - luma(l.rgb), luma(up.rgb) - luma(dn.rgb));
    float rim = clamp(length(ga) * 1.4 + length(gl) * 0.8, 0.0, 1.0);
    float m = movement(p);
    float emit = clamp(rim * (0.35 + 1.1 * m) + c.a * m * 0.12, 0.0, 1.0);
    // Wisps: the light comes out in fine strands that the flow then draws out.
    vec2 P = toP(p);
    emit *= 0.35 + 1.1 * vnoise(vec2(P.x * 26.0, P.y * 9.0 - time * 1.5));
    vec3 colour = (c.rgb * 2.0 + l.rgb + rr.rgb + dn.rgb + up.rgb) / 6.0;
    vec3 source = colour / max(c.a, 0.05);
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

// The smear, one step per frame at a reduced size: the previous state
// carried along the flow (its bilinear read softens it a little every
// frame), faded, with this frame's light laid over it.
vec4 fxState(vec2 p)
{
    vec2 back = p - driftFlow(p) * stateDt;
    vec4 prev = stateAt(back);
    float halfLife = mix(0.08, 2.5, Trail * Trail);
    prev *= exp2(-stateDt / halfLife);
    // The rim is measured over about two output pixels, and never less than
    // one state texel.
    vec2 px = 1.0 / max(resolution, vec2(1.0));
    vec4 light = emitLight(p, max(px * 2.0, stateTexel)) * (0.3 + 0.6 * Trail) * (Trail > 0.0 ? 1.0 : 0.0);
    prev = light + prev * (1.0 - light.a);
    return clamp(prev, 0.0, 1.0);
}

// One echo laid under the layers so far: g the echo's pixel, age its age
// in 0..1, on 1 when the frame exists.
vec4 echoLayer(vec4 acc, vec4 g, float age, float on, vec4 live, vec3 a, vec3 b, vec3 c, vec3 d, bool fromSource)
{
    float differs = smoothstep(0.04, 0.25, length(g - live));
    float w = Echoes * (1.0 - 0.7 * age) * differs * on;
    vec3 straight = g.a > 1e-4 ? g.rgb / g.a : vec3(0.0);
    float t = 0.15 + 0.85 * age;
    vec3 tint = fromSource ? mix(straight, vec3(1.0), 0.15 * t) : grad4(t, a, b, c, d);
    vec3 ghost = mix(straight, tint, 0.75) * (0.45 + 0.75 * luma(straight));
    return over(vec4(clamp(ghost, 0.0, 1.0) * g.a * w, g.a * w), acc);
}

// The four echoes laid together, oldest first, each where it differs from
// the live picture (premultiplied), at the size of the echo frames: they
// are that coarse anyway, and the live picture covers the subject's own
// pixels above them.
vec4 fxPre(vec2 p)
{
    vec4 live = srcPM(p);
    int pal = int(Palette + 0.5);
    vec3 a, b, c, d;
    paletteStops(pal, a, b, c, d);
    bool fromSource = pal == 3;
    float span = max(4.0 * Delay, 0.08);
    vec4 ages = clamp(echoAge / span, 0.0, 1.0);
    vec2 q = clamp(p, 0.0, 1.0);
    vec4 ghosts = vec4(0.0);
    ghosts = echoLayer(ghosts, texture(echoTex3, q), ages.w, echoCount > 3 ? 1.0 : 0.0, live, a, b, c, d, fromSource);
    ghosts = echoLayer(ghosts, texture(echoTex2, q), ages.z, echoCount > 2 ? 1.0 : 0.0, live, a, b, c, d, fromSource);
    ghosts = echoLayer(ghosts, texture(echoTex1, q), ages.y, echoCount > 1 ? 1.0 : 0.0, live, a, b, c, d, fromSource);
    ghosts = echoLayer(ghosts, texture(echoTex0, q), ages.x, echoCount > 0 ? 1.0 : 0.0, live, a, b, c, d, fromSource);
    return ghosts;
}

void main()
{
    vec2 uv = frameUV;
    vec4 live = srcPM(uv);

    // The smear, with a slight prismatic split that follows the glow.
    vec2 split = vec2(2.5, 0.0) / max(resolution, vec2(1.0)) * (0.5 + Glow);
    vec4 trail = stateAt(uv);
    trail.r = stateAt(uv + split).r;
    trail.b = stateAt(uv - split).b;
    float boost = 0.5 + 1.2 * Glow;
    vec4 acc = vec4(min(trail.rgb * boost, vec3(1.0)), clamp(trail.a * boost, 0.0, 1.0));

    // The echoes over the smear (laid together by fxPre), the live picture
    // over both.
    acc = over(preAt(uv), acc);
    vec4 outc = over(live, acc);
    // A little of the glow also lies over the subject's own edge.
    outc.rgb += trail.rgb * 0.25 * Glow * live.a;
    fragColor = safePM(mix(live, outc, Mix));
}
