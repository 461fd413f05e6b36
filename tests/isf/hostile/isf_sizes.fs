/*{
	"DESCRIPTION": "Targets sized by expressions that overflow, divide by zero or give no number; the last pass shows each one's width, a column each",
	"INPUTS": [{"NAME": "inputImage", "TYPE": "image"}],
	"PASSES": [
		{"TARGET": "huge", "WIDTH": "$WIDTH*1e17", "HEIGHT": "1"},
		{"TARGET": "infinite", "WIDTH": "1/0", "HEIGHT": "1"},
		{"TARGET": "wrapped", "WIDTH": "2147483648*4", "HEIGHT": "1"},
		{"TARGET": "negative", "WIDTH": "-1/0", "HEIGHT": "1"},
		{"TARGET": "nothing", "WIDTH": "0/0", "HEIGHT": "1"},
		{}
	]
}*/
void main()
{
	if (PASSINDEX < 5) {
		gl_FragColor = vec4(1.0);
		return;
	}
	// Width w as red floor(w / 256) and green w mod 256.
	int column = int(isf_FragNormCoord.x * 5.0);
	vec2 size = column == 0 ? IMG_SIZE(huge) : column == 1 ? IMG_SIZE(infinite) : column == 2 ? IMG_SIZE(wrapped)
	          : column == 3 ? IMG_SIZE(negative) : IMG_SIZE(nothing);
	gl_FragColor = vec4(floor(size.x / 256.0) / 255.0, mod(size.x, 256.0) / 255.0, 0.0, 1.0);
}
