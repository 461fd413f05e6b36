#version 410 core
// Vertex stage of the debris composite. With tileQuads 0 it draws the
// screen quad over the whole output. With tileQuads 1 the quad is drawn once
// per tile of the piece lists (instanced, row by row) and each instance
// covers its tile, grown by one output pixel on every side so that no pixel
// of a listed tile is left out by rounding; the instance of a tile whose
// list is empty is moved outside the clip volume and draws nothing. The
// fragment stage reads its own tile's list, so a pixel of the grown border
// that belongs to an empty tile gets exactly the plain copy's value.
layout(location = 0) in vec4 vPosition;  // the screen quad: corners at -1 and 1

uniform sampler2D tileTex;  // piece bits per tile (zero: no piece can reach)
uniform vec2 tiles;         // tile grid over the output
uniform vec4 outRect;       // the output's lower-left pixel (x, y), width, height
uniform float tileQuads;

void main()
{
	if (tileQuads < 0.5) {
		gl_Position = vPosition;
		return;
	}
	int columns = int(tiles.x);
	ivec2 t = ivec2(gl_InstanceID % columns, gl_InstanceID / columns);
	if (texelFetch(tileTex, t, 0) == vec4(0.0)) {
		gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
		return;
	}
	vec2 corner = vPosition.xy * 0.5 + 0.5;
	vec2 uv = (vec2(t) + corner) / tiles + vPosition.xy / outRect.zw;
	gl_Position = vec4(uv * 2.0 - 1.0, 0.0, 1.0);
}
