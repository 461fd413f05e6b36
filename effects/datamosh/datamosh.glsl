/*{
  "DESCRIPTION": "Datamosh: the subject's pixels are dragged along its motion in blocks and freeze where it stops, until a keyframe or the subject itself repaints them",
  "CREDIT": "QorFX",
  "INPUTS": [
    {"NAME": "Smear", "TYPE": "float", "DEFAULT": 1.4, "MIN": 0.0, "MAX": 3.0},
    {"NAME": "Block", "TYPE": "float", "DEFAULT": 16.0, "MIN": 4.0, "MAX": 64.0},
    {"NAME": "Hold", "TYPE": "float", "DEFAULT": 0.85, "MIN": 0.0, "MAX": 1.0},
    {"NAME": "Bleed", "TYPE": "float", "DEFAULT": 0.5, "MIN": 0.0, "MAX": 1.0},
    {"NAME": "Keyframes", "TYPE": "long", "DEFAULT": 2, "VALUES": [0, 1, 2, 3],
     "LABELS": ["Manual", "Every Beat", "Every Bar", "Every 4 Bars"]},
    {"NAME": "Refresh", "TYPE": "event", "DEFAULT": false},
    {"NAME": "Mix", "TYPE": "float", "DEFAULT": 1.0, "MIN": 0.0, "MAX": 1.0}
  ],
  "QORFX": {
    "NAME": "Qor Datamosh",
    "ID": "Q7D3",
    "SUBJECT": "Person Alpha",
    "MOTION": false,
    "INERTIA": false,
    "FRAMEWORK_INPUTS": ["Edge_Smooth", "Scope", "Mask_Source", "Luma_Key", "Render_Scale"],
    "STATE": {"SCALE": 0.5, "STEPS": 1}
  }
}*/

// Qor Datamosh: the look of a video stream whose keyframes were dropped.
// The state pass keeps the "decoded" picture from frame to frame. Each frame
// it is cut into macroblocks ("Block" pixels); every block is copied from
// where the subject's motion (the framework's body velocity, "Smear" times)
// says its content came from, shifted by whole pixels, so old pixels are
// dragged along with the subject in blocky slabs. Where nothing moves a block
// is copied in place: the smear holds. Blocks are repainted from the live
// picture ("intra" blocks) at random, often where the subject is now
// ("Bleed") and rarely elsewhere ("Hold"), and the whole picture is repainted
// on a keyframe: on the host's beat or bar ("Keyframes"), on "Refresh", and
// when the memory starts.
//
// The memory runs at half the viewport's size in each direction (a quarter
// of the pixels): the dragged slabs are blocks of at least four pixels, so
// they keep their look at that size, and the main pass shows the live
// picture at full resolution wherever the memory still agrees with it.
//
// Memory layout of the state target (16-bit float, nearest reads):
//   - texel (0, 0) is a register: r the last keyframe number, b the
//     "Refresh" value of the previous frame, a the marker 0.25;
//   - every other texel is premultiplied colour with its alpha stored as
//     0.5 + 0.5 * alpha, so that a cleared texel (alpha 0) reads as "not
//     decoded yet" and is filled from the live picture.

#define REGISTER_MARK 0.25
// How far (per premultiplied channel) the memory may differ from the live
// picture and still count as showing it: above the rounding of the 16-bit
// memory and the noise of a camera, well below a dragged edge.
#define MATCH_TOLERANCE 0.04

// The keyframe counter for the "Keyframes" option, kept below 256 so that
// a 16-bit float holds it exactly; -1 when keyframes are manual.
float keyframeNumber()
{
    int k = int(Keyframes + 0.5);
    if (k == 0) return -1.0;
    float perBar = k == 1 ? 4.0 : (k == 2 ? 1.0 : 0.25);
    return mod(floor(beatClock * perBar), 256.0);
}

// A stored texel of the picture, decoded to premultiplied colour; alpha
// below zero when the texel holds nothing yet.
vec4 decodePicture(vec4 s)
{
    return vec4(s.rgb, s.a * 2.0 - 1.0);
}

vec4 encodePicture(vec4 c)
{
    c = safePM(c);
    return vec4(c.rgb, 0.5 + 0.5 * c.a);
}

vec4 fxState(vec2 p)
{
    ivec2 size = stateSize();
    ivec2 cell = clamp(ivec2(p * vec2(size)), ivec2(0), size - 1);
    vec4 reg = stateFetch(ivec2(0));
    bool started = abs(reg.a - REGISTER_MARK) < 0.01;
    float key = keyframeNumber();
    bool pressed = float(Refresh) > 0.5 && reg.b < 0.5;
    bool keyframe = !started || pressed || (key >= 0.0 && key != reg.r);
    if (cell == ivec2(0)) return vec4(key, 0.0, float(Refresh) > 0.5 ? 1.0 : 0.0, REGISTER_MARK);

    vec4 live = srcPM(p);
    if (keyframe) return encodePicture(live);

    // The macroblock of this texel, in viewport pixels, and its motion
    // vector: the mean body velocity over the block, scaled to this frame's
    // step and rounded to whole texels of the memory.
    vec2 res = max(resolution, vec2(1.0));
    vec2 blockPx = vec2(max(Block, 1.0));
    vec2 block = floor(p * res / blockPx);
    vec2 b0 = block * blockPx / res;
    vec2 bs = blockPx / res;
    vec2 v = (bodyVel(b0 + bs * vec2(0.25, 0.25)) + bodyVel(b0 + bs * vec2(0.75, 0.25)) +
              bodyVel(b0 + bs * vec2(0.25, 0.75)) + bodyVel(b0 + bs * vec2(0.75, 0.75))) * 0.25;
    vec2 mv = v * stateDt * Smear;
    // At most two blocks per frame: a wild vector tears, it does not teleport.
    mv = clamp(mv, -2.0 * bs, 2.0 * bs);
    ivec2 from = cell - ivec2(floor(mv * vec2(size) + 0.5));
    from = clamp(from, ivec2(0), size - 1);
    if (from == ivec2(0)) from = ivec2(1, 0);
    vec4 prev = decodePicture(stateFetch(from));
    if (prev.a < 0.0) return encodePicture(live);

    // Intra blocks: repainted from the live picture, each block deciding
    // once per frame. Where the subject is now they come at "Bleed", so it
    // stays readable while it moves; elsewhere at 1 - "Hold".
    float subject = field(b0 + bs * 0.5).g;
    float rateIn = 12.0 * Bleed * Bleed;
    float rateOut = Hold >= 0.999 ? 0.0 : 3.0 * (1.0 - Hold) * (1.0 - Hold);
    float rate = mix(rateOut, max(rateIn, rateOut), subject);
    float chance = 1.0 - exp(-rate * stateDt);
    float roll = hash21(block + vec2(float(frame % 4096) * 7.31, float(frame % 4096) * 3.17));
    if (roll < chance) return encodePicture(live);
    return encodePicture(prev);
}

void main()
{
    vec4 live = srcPM(frameUV);
    // The decoded picture under this pixel (never the register texel).
    // Without a memory (first frame, or a target that could not be made)
    // stateFetch reads transparent black, which decodes as "nothing yet":
    // the picture is then the live one.
    ivec2 size = stateSize();
    ivec2 cell = max(ivec2(frameUV * vec2(size)), ivec2(0));
    if (cell == ivec2(0)) cell = ivec2(1, 0);
    vec4 s = decodePicture(stateFetch(cell));
    // The memory holds half the output's pixels. Where it still agrees
    // with the live picture as the memory samples it (at the texel's
    // centre), nothing was dragged or held over a change there: the live
    // picture shows at full resolution. Only the moshed parts show the
    // memory's coarser pixels.
    vec4 here = srcPM((vec2(cell) + 0.5) / vec2(max(size, ivec2(1))));
    vec4 d = abs(s - here);
    bool agrees = max(max(d.r, d.g), max(d.b, d.a)) < MATCH_TOLERANCE;
    vec4 mosh = s.a >= 0.0 && !agrees ? s : live;
    fragColor = safePM(mix(safePM(live), mosh, Mix));
}
