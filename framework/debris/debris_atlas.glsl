#version 410 core
// The snapshot atlas: 12 x 8 tiles of 32 x 32 texels, tile i for piece i
// (column i mod 12, row i div 12). A piece born this frame gets a snapshot
// of the effect output in a square of half-side size around its birth
// point; every other tile is copied from the previous atlas.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D fxTex;      // effect output (premultiplied)
uniform sampler2D prevAtlas;  // the atlas of the previous state set
uniform sampler2D s0Tex;      // pos.xy (the birth point of a new piece)
uniform sampler2D s2Tex;      // size, seed, spawned, lifeS
uniform float aspect;

void main()
{
	vec2 t = floor(uv * vec2(12.0, 8.0));
	int i = int(t.y) * 12 + int(t.x);
	vec4 s2 = texelFetch(s2Tex, ivec2(i, 0), 0);
	if (s2.b < 0.5) {
		fragColor = texture(prevAtlas, uv);
		return;
	}
	vec2 loc = fract(uv * vec2(12.0, 8.0)) * 2.0 - 1.0;
	vec2 c = texelFetch(s0Tex, ivec2(i, 0), 0).rg;
	fragColor = texture(fxTex, c + loc * s2.r * vec2(1.0 / aspect, 1.0));
}
