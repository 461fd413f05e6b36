/*{
    "DESCRIPTION": "Tears the picture into sliding slices with a split of its colour channels, and lets the tears linger a few frames",
    "CREDIT": "QorFX",
    "ISFVSN": "2",
    "CATEGORIES": ["Glitch"],
    "INPUTS": [
        {"NAME": "inputImage", "TYPE": "image"},
        {"NAME": "tear", "LABEL": "Tear", "TYPE": "float", "DEFAULT": 0.6, "MIN": 0.0, "MAX": 1.0},
        {"NAME": "slices", "LABEL": "Slices", "TYPE": "float", "DEFAULT": 24.0, "MIN": 4.0, "MAX": 96.0},
        {"NAME": "split", "LABEL": "RGB Split", "TYPE": "float", "DEFAULT": 0.012, "MIN": 0.0, "MAX": 0.05},
        {"NAME": "rate", "LABEL": "Rate", "TYPE": "long", "DEFAULT": 8, "VALUES": [2, 4, 8, 15, 30], "LABELS": ["2/s", "4/s", "8/s", "15/s", "30/s"]},
        {"NAME": "linger", "LABEL": "Linger", "TYPE": "float", "DEFAULT": 0.55, "MIN": 0.0, "MAX": 0.95},
        {"NAME": "tint", "LABEL": "Tint", "TYPE": "color", "DEFAULT": [0.2, 1.0, 0.8, 1.0]},
        {"NAME": "reroll", "LABEL": "Reroll", "TYPE": "event"}
    ],
    "PASSES": [
        {"TARGET": "offsets", "WIDTH": "1", "HEIGHT": "floor($slices)", "FLOAT": true},
        {"TARGET": "trail", "PERSISTENT": true},
        {}
    ]
}*/

// Pass 0 rolls one offset per slice (a column of floats, negative allowed),
// pass 1 tears the picture and blends it with its own last frame, pass 2
// splits the channels and tints the torn edges.

float hash(float n) { return fract(sin(n) * 43758.5453123); }

void main()
{
    if (PASSINDEX == 0) {
        float tick = floor(TIME * float(rate)) + (reroll ? 17.0 : 0.0);
        float row = floor(isf_FragNormCoord.y * RENDERSIZE.y);
        float h = hash(row * 13.1 + tick * 7.7);
        float on = step(1.0 - tear * 0.7, hash(row * 3.3 + tick * 1.9));
        gl_FragColor = vec4((h - 0.5) * 0.4 * tear * on, on, 0.0, 1.0);
    } else if (PASSINDEX == 1) {
        vec2 uv = isf_FragNormCoord;
        vec4 o = IMG_NORM_PIXEL(offsets, vec2(0.5, uv.y));
        vec4 torn = IMG_NORM_PIXEL(inputImage, vec2(fract(uv.x + o.r), uv.y));
        vec4 last = IMG_THIS_NORM_PIXEL(trail);
        float keep = FRAMEINDEX == 0 ? 0.0 : linger * (1.0 - o.g);
        gl_FragColor = mix(torn, last, keep);
    } else {
        vec2 uv = isf_FragNormCoord;
        vec4 o = IMG_NORM_PIXEL(offsets, vec2(0.5, uv.y));
        float s = split * (0.3 + 2.0 * abs(o.r));
        vec4 c = IMG_NORM_PIXEL(trail, uv);
        c.r = IMG_NORM_PIXEL(trail, uv + vec2(s, 0.0)).r;
        c.b = IMG_NORM_PIXEL(trail, uv - vec2(s, 0.0)).b;
        c.rgb = mix(c.rgb, c.rgb * tint.rgb * 1.4, o.g * 0.5);
        gl_FragColor = c;
    }
}
