// In front of an ISF vertex shader (after "#version 410 core" and the
// uniforms). isf_vertShaderInit places the full-target quad and hands the
// fragment stage its 0..1 coordinate.
#define varying out
#define attribute in
#define texture2D texture
#define texture2DLod textureLod
layout(location = 0) in vec4 vPosition;
layout(location = 1) in vec2 vUV;
uniform float TIME;
uniform float TIMEDELTA;
uniform int FRAMEINDEX;
uniform vec4 DATE;
uniform vec2 RENDERSIZE;
uniform int PASSINDEX;
out vec2 isf_FragNormCoord;
#define vv_FragNormCoord isf_FragNormCoord
void isf_vertShaderInit()
{
	gl_Position = vPosition;
	isf_FragNormCoord = vUV;
}
#define vv_vertShaderInit isf_vertShaderInit
#define IMG_SIZE(img) vec2(textureSize(img, 0))
#define IMG_NORM_PIXEL(img, coord) texture(img, coord)
#define IMG_PIXEL(img, coord) texture(img, (coord) / vec2(textureSize(img, 0)))
#define IMG_THIS_NORM_PIXEL(img) texture(img, isf_FragNormCoord)
#define IMG_THIS_PIXEL(img) texture(img, isf_FragNormCoord)
