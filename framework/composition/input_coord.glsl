
// ---------------------------------------------------------------- input coordinates
// Shared by the library and the passes that read the host's picture; the
// text that includes it declares inputTexture and maxUV.
// Where a frame coordinate p (0..1) reads the input texture. The used part
// ends at maxUV; bilinear reads are kept half a texel inside it, so that the
// host's padding beyond the used part never mixes into the picture.
vec2 fxInputCoord(vec2 p)
{
	vec2 halfTexel = 0.5 / vec2(textureSize(inputTexture, 0));
	vec2 q = clamp(p, 0.0, 1.0) * maxUV;
	return min(max(q, halfTexel), max(maxUV - halfTexel, halfTexel));
}
