/*{
	"DESCRIPTION": "Colours as a careless filter leaves them: a NaN channel, infinite channels, discarded pixels",
	"INPUTS": [
		{"NAME": "inputImage", "TYPE": "image"},
		{"NAME": "mode", "TYPE": "long", "VALUES": [0, 1, 2, 3], "LABELS": ["NaN", "Infinity", "Discard", "Plain"], "DEFAULT": 3},
		{"NAME": "zero", "TYPE": "float", "DEFAULT": 0.0, "MIN": 0.0, "MAX": 1.0}
	]
}*/
void main()
{
	vec4 c = vec4(0.2, 0.4, 0.6, 1.0);
	if (mode == 0) {
		c.r = sqrt(zero - 1.0);
	} else if (mode == 1) {
		c.g = 1.0 / zero;
		c.b = -1.0 / zero;
	} else if (mode == 2 && isf_FragNormCoord.x < 0.5) {
		discard;
	}
	gl_FragColor = c;
}
