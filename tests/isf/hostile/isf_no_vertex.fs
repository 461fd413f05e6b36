/*{
	"DESCRIPTION": "A vertex stage that never places the quad: nothing is drawn",
	"INPUTS": [{"NAME": "inputImage", "TYPE": "image"}]
}*/
void main()
{
	gl_FragColor = vec4(1.0);
}
