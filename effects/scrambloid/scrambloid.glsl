/*{
  "INPUTS": [
    {"NAME": "Palette", "TYPE": "long", "DEFAULT": 0, "VALUES": [0, 1, 2, 3], "LABELS": ["Purple", "Red", "Blue", "Mono"]},
    {"NAME": "Blocks", "TYPE": "float", "DEFAULT": 0.5, "MIN": 0.0, "MAX": 1.0},
    {"NAME": "Code", "TYPE": "float", "DEFAULT": 0.0, "MIN": 0.0, "MAX": 1.0},
    {"NAME": "Rate", "TYPE": "float", "DEFAULT": 2.0, "MIN": 0.0, "MAX": 10.0},
    {"NAME": "Shift", "TYPE": "float", "DEFAULT": 0.4, "MIN": 0.0, "MAX": 1.0},
    {"NAME": "Desat", "TYPE": "float", "DEFAULT": 0.8, "MIN": 0.0, "MAX": 1.0},
    {"NAME": "Volume_3D", "TYPE": "float", "DEFAULT": 0.0, "MIN": 0.0, "MAX": 1.0},
    {"NAME": "Mix", "TYPE": "float", "DEFAULT": 1.0, "MIN": 0.0, "MAX": 1.0}
  ],
  "QORFX": {
    "NAME": "Qor Scrambloid",
    "ID": "Q7N2",
    "SUBJECT": "Full Frame",
    "STUDIO_3D": true,
    "AUTO_MATERIAL": "Digital",
    "INERTIA": true
  }
}*/
// Qor Scrambloid: tiles of the picture jump sideways, coloured rectangles
// flash on the subject, columns of hexadecimal characters appear in bursts
// and thin bright lines flicker, all re-rolled "Rate" times per second.

// ---------------------------------------------------------------- IMAG helpers
// Shared by the IMAG effects. SETUP is the first statement of main: frame
// coordinate, aspect-space position, texel size and the source pixel.
#define SETUP vec2 uv = frameUV; vec2 P = toP(uv); vec2 tx = 1.0 / resolution; vec4 s4 = srcPM(uv); float a = s4.a; vec3 s = s4.a > 1e-4 ? s4.rgb / s4.a : vec3(0.0); float L = luma(s);

vec3 S(vec2 p) { return srcRGB(p); }
float LU(vec2 p) { return luma(srcRGB(p)); }
float tick(float r) { return floor(time * r); }
float grain(float amt) { return (hash21(gl_FragCoord.xy + fract(time * 13.7) * 97.0) - 0.5) * amt; }

vec3 rgb2hsv(vec3 c)
{
    vec4 K = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);
    vec4 p = mix(vec4(c.bg, K.wz), vec4(c.gb, K.xy), step(c.b, c.g));
    vec4 q = mix(vec4(p.xyw, c.r), vec4(c.r, p.yzx), step(p.x, c.r));
    float d = q.x - min(q.w, q.y);
    return vec3(abs(q.z + (q.w - q.y) / (6.0 * d + 1e-10)), d / (q.x + 1e-10), q.x);
}

vec3 hsv2rgb(vec3 c)
{
    vec3 p = abs(fract(c.xxx + vec3(0.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0);
    return c.z * mix(vec3(1.0), clamp(p - 1.0, 0.0, 1.0), c.y);
}

vec3 hueRGB(float h, float sat) { return hsv2rgb(vec3(fract(h), sat, 1.0)); }
float contrastF(float v, float c) { return clamp((v - 0.5) * (1.0 + 2.0 * c) + 0.5, 0.0, 1.0); }

// Sobel gradient length of the luma, step r pixels.
float edgeMag(vec2 uv, float r)
{
    vec2 e = r / resolution;
    float tl = LU(uv + vec2(-e.x, e.y));
    float tc = LU(uv + vec2(0.0, e.y));
    float tr = LU(uv + vec2(e.x, e.y));
    float ml = LU(uv + vec2(-e.x, 0.0));
    float mr = LU(uv + vec2(e.x, 0.0));
    float bl = LU(uv + vec2(-e.x, -e.y));
    float bc = LU(uv + vec2(0.0, -e.y));
    float br = LU(uv + vec2(e.x, -e.y));
    float gx = (tr + 2.0 * mr + br) - (tl + 2.0 * ml + bl);
    float gy = (tl + 2.0 * tc + tr) - (bl + 2.0 * bc + br);
    return length(vec2(gx, gy));
}

// Cheap disc blur: centre plus eight directions at r and r/2 pixels.
vec3 blurR(vec2 uv, float r)
{
    vec3 sum = S(uv) * 2.0;
    float wsum = 2.0;
    for (int i = 0; i < 8; ++i) {
        float ang = float(i) * 0.785398 + 0.39;
        vec2 d = vec2(cos(ang), sin(ang)) * r / resolution;
        sum += S(uv + d) + S(uv + d * 0.5) * 1.5;
        wsum += 2.5;
    }
    return sum / wsum;
}

// Nearest and second-nearest distance to the jittered cell points around q.
vec2 vor(vec2 q)
{
    vec2 n = floor(q);
    vec2 f = fract(q);
    float d1 = 9.0;
    float d2 = 9.0;
    for (int y = -1; y <= 1; ++y) {
        for (int x = -1; x <= 1; ++x) {
            vec2 cell = vec2(float(x), float(y));
            float d = length(cell + hash22(n + cell) - f);
            if (d < d1) {
                d2 = d1;
                d1 = d;
            } else if (d < d2) {
                d2 = d;
            }
        }
    }
    return vec2(d1, d2);
}

// Final colour: the effect's straight colour and alpha, volume-lit, mixed
// with the source by "Mix", premultiplied (main guards it with safePM).
vec4 finish(vec3 col, float alpha, vec2 uv)
{
    vec4 o = srcPM(uv);
    vec3 orig = o.a > 1e-4 ? o.rgb / o.a : vec3(0.0);
#ifndef FX_OFF_Volume_3D
    vec3 c = mix(orig, clamp(vol3D(clamp(col, 0.0, 1.0), uv, Volume_3D), 0.0, 1.0), Mix);
#else
    // "Volume_3D" at 0: vol3D would return its input.
    vec3 c = mix(orig, clamp(col, 0.0, 1.0), Mix);
#endif
    float aa = mix(o.a, clamp(alpha, 0.0, 1.0), Mix);
    return vec4(c * aa, aa);
}

// ---------------------------------------------------------------- hex glyphs
// 5 x 5 bitmaps of the digits 0..F; bit 24 is the top-left pixel, rows run
// from the top, left to right, down to bit 0 at the bottom-right.
const int HEXG[16] = int[16](
    15324974, 4591758, 31504927, 31496254, 19496002, 33060926, 15235630, 32540804,
    15252014, 15252526, 15269425, 32045630, 16269839, 32032318, 33061407, 33061392);

// HEXG[d] without an indexed read (a per-pixel index into a table is a
// gather on wide SIMD rasterisers): four constant vectors and two selects.
int hexGlyph(int d)
{
    ivec4 g0 = ivec4(HEXG[0], HEXG[1], HEXG[2], HEXG[3]);
    ivec4 g1 = ivec4(HEXG[4], HEXG[5], HEXG[6], HEXG[7]);
    ivec4 g2 = ivec4(HEXG[8], HEXG[9], HEXG[10], HEXG[11]);
    ivec4 g3 = ivec4(HEXG[12], HEXG[13], HEXG[14], HEXG[15]);
    ivec4 q = d < 8 ? (d < 4 ? g0 : g1) : (d < 12 ? g2 : g3);
    int k = d & 3;
    return k < 2 ? (k == 0 ? q.x : q.y) : (k == 2 ? q.z : q.w);
}

// 1 where glyph g covers lp (0..1 inside one character cell, y up). A
// character sits in a 6 x 7 cell with an empty column on the right and an
// empty row below and above.
float glyph(vec2 lp, int g)
{
    if (lp.x < 0.0 || lp.x >= 1.0 || lp.y < 0.0 || lp.y >= 1.0) return 0.0;
    ivec2 c = ivec2(floor(lp * vec2(6.0, 7.0)));
    if (c.x == 5 || c.y == 0 || c.y == 6) return 0.0;
    int row = 5 - c.y;
    int column = c.x;
    return float((g >> (24 - (row * 5 + column))) & 1);
}

// ---------------------------------------------------------------- effect
// The framework also compiles this text with FX_OFF_<Parameter> defined for
// frames in which that parameter is 0: the steps it switches off are then
// left out (the picture is the same).
void main()
{
    SETUP

    int pal = int(Palette + 0.5);
    vec3 pc = pal == 0 ? vec3(0.55, 0.2, 1.0)
            : pal == 1 ? vec3(0.95, 0.08, 0.12)
            : pal == 2 ? vec3(0.2, 0.35, 1.0)
            : vec3(0.9, 0.9, 0.9);

    // Every random choice below is constant between two steps. Each part
    // tests its own parameter first: a GPU then skips a part that is off
    // for the whole frame (the hashes lie in 0..1, so a part at 0 never
    // shows).
    float t = tick(Rate);

    vec3 col = mix(s, vec3(L * 0.8), Desat);
    float al = a;

    // Tiles of the picture shifted by up to 0.04 per axis.
#ifndef FX_OFF_Shift
    if (Shift > 0.0) {
        vec2 g = floor(P / 0.045);
        vec3 h = hash32(g + t * 0.7);
        if (h.x < Shift * 0.35) {
            vec2 q = uv + (hash22(g + t) - 0.5) * 0.08;
            vec3 sq = S(q);
            col = mix(sq, vec3(luma(sq) * 0.8), Desat);
            al = srcPM(q).a;
        }
    }
#endif

    float near = smoothstep(0.3, 0.6, field(uv).r);

    // Coloured, black or pale rectangles on the subject.
#ifndef FX_OFF_Blocks
    vec2 g2 = floor(P / vec2(0.09, 0.06));
    vec3 h2 = hash32(g2 + t * 0.31);
    if (h2.x < Blocks * 0.25 * near) {
        if (h2.y < 0.55) {
            col = pc * (0.6 + 0.4 * h2.z);
        } else if (h2.y < 0.8) {
            col = vec3(0.02);
        } else {
            col = mix(pc, vec3(1.0), 0.6);
        }
        al = 1.0;
    }
#endif

    // Blocks of hexadecimal characters, re-chosen at half the step rate;
    // whole character rows of a block blank out at random.
#ifndef FX_OFF_Code
    if (Code > 0.0) {
        vec2 g3 = floor(P / vec2(0.16, 0.12));
        vec3 h3 = hash32(g3 + floor(t * 0.5) * 0.17);
        if (h3.x < Code * 0.3 * near) {
            vec2 cl = vec2(0.0075, 0.012);
            vec2 cid = floor(P / cl);
            vec2 lp = fract(P / cl);
            int character = hexGlyph(clamp(int(hash21(cid + t) * 16.0), 0, 15));
            float rowOn = hash21(vec2(cid.y, g3.x + t)) >= 0.25 ? 1.0 : 0.0;
            float on = glyph(lp, character) * rowOn;
            col = mix(col * 0.35, mix(pc, vec3(1.0), 0.7), on);
            al = 1.0;
        }
    }
#endif

    // Thin bright vertical lines: about 1.5 % of the columns per step.
#ifndef FX_OFF_Blocks
    float vl = (hash11(floor(P.x / 0.004) + t) >= 0.985 ? 1.0 : 0.0) * Blocks * near;
    col = mix(col, pc, vl * 0.8);
#else
    float vl = 0.0;
#endif

    fragColor = safePM(finish(col, max(al, vl), uv));
}
