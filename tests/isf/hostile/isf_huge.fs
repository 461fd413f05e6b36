/*{
	"DESCRIPTION": "A float target asking for 100,000 times the render size on both sides; shows its size",
	"INPUTS": [{"NAME": "inputImage", "TYPE": "image"}],
	"PASSES": [
		{"TARGET": "big", "WIDTH": "$WIDTH*100000", "HEIGHT": "$HEIGHT*100000", "FLOAT": true},
		{}
	]
}*/
void main()
{
	if (PASSINDEX == 0) {
		gl_FragColor = vec4(0.25);
		return;
	}
	// Width and height in 32-pixel steps, and a texel of the target.
	vec2 size = IMG_SIZE(big);
	gl_FragColor = vec4(size / 32.0 / 255.0, IMG_NORM_PIXEL(big, vec2(0.5)).b, 1.0);
}
