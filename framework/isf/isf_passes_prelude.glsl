// In front of an ISF fragment shader (after "#version 410 core" and the
// uniforms of its inputs, images and targets). Maps the GLSL 1.20 dialect
// ISF files are written in onto the 4.10 core profile, and provides the
// ISF built-ins. The file's own main becomes isf_Main; isf_passes_epilogue
// adds the real main that writes the colour out.
#define gl_FragColor isf_FragColor
#define texture2D texture
#define texture2DProj textureProj
#define texture2DLod textureLod
#define texture2DProjLod textureProjLod
#define varying in
#define main isf_Main
uniform float TIME;
uniform float TIMEDELTA;
uniform int FRAMEINDEX;
uniform vec4 DATE;
uniform vec2 RENDERSIZE;
uniform int PASSINDEX;
in vec2 isf_FragNormCoord;
#define vv_FragNormCoord isf_FragNormCoord
vec4 isf_FragColor = vec4(0.0);
#define IMG_SIZE(img) vec2(textureSize(img, 0))
#define IMG_NORM_PIXEL(img, coord) texture(img, coord)
#define IMG_PIXEL(img, coord) texture(img, (coord) / vec2(textureSize(img, 0)))
#define IMG_THIS_NORM_PIXEL(img) texture(img, isf_FragNormCoord)
#define IMG_THIS_PIXEL(img) texture(img, isf_FragNormCoord)
