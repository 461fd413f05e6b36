// After an ISF fragment shader: runs the file's main, then writes its colour.
// Into the filter's output (isf_Present 1) the straight colour becomes valid
// premultiplied colour; into the file's own targets it is stored as written,
// so that float targets keep values below 0 and above 1.
#undef main
layout(location = 0) out vec4 isf_Out;
uniform int isf_Present;
void main()
{
	isf_Main();
	vec4 c = isf_FragColor;
	if (isf_Present != 0) {
		// As GPUs store into 8-bit targets: a NaN channel becomes 0 on its
		// own, infinities clamp.
		c = clamp(mix(c, vec4(0.0), isnan(c)), 0.0, 1.0);
		c = vec4(c.rgb * c.a, c.a);
	}
	isf_Out = c;
}
