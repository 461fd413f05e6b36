// After an ISF fragment shader, for a filter's last pass drawn as the
// framework's main pass: the file's picture goes straight into the main
// target, with what the framework's main program would add to it (the
// subject scope and the inertia displacement) computed in the same draw,
// so no render-size target is written and read back.
//
// The file's code sees isf_FragNormCoord as the displaced point (a define
// put in front of the code names the variable isf_FusedCoord), exactly
// where the main program would have read the file's picture. Names stay in
// the isf_ space, which no file may use.
#undef main
#undef isf_FragNormCoord
layout(location = 0) out vec4 isf_Out;
uniform sampler2D isf_FxSource;    // the frame's premultiplied source
uniform vec2 isf_FxMaxUV;          // its used part
uniform sampler2D isf_FxInertia;   // the low-passed inertia displacement (rg, uv)
uniform float isf_FxInertiaGain;   // 0: not displaced
uniform float isf_FxScope;
uniform float isf_FxMaskSource;
uniform float isf_FxLumaKey;

vec4 isf_FxSourcePM(vec2 p)
{
	// Half a texel inside the used part, as the framework reads the input.
	vec2 halfTexel = 0.5 / vec2(textureSize(isf_FxSource, 0));
	vec2 q = clamp(p, 0.0, 1.0) * isf_FxMaxUV;
	return texture(isf_FxSource, min(max(q, halfTexel), max(isf_FxMaxUV - halfTexel, halfTexel)));
}

vec4 isf_FxSafePM(vec4 c)
{
	c = clamp(mix(c, vec4(0.0), isnan(c)), 0.0, 1.0);
	return vec4(min(c.rgb, vec3(c.a)), c.a);
}

// The subject at this pixel, with the mask pass's rules on one sample.
float isf_FxMask(vec4 c)
{
	if (isf_FxScope < 0.5) return 1.0;
	int m = int(isf_FxMaskSource + 0.5);
	if (m == 1) {
		vec3 s = c.a > 1e-4 ? c.rgb / c.a : vec3(0.0);
		float l = 0.299 * s.r + 0.587 * s.g + 0.114 * s.b;
		float k = smoothstep(isf_FxLumaKey - 0.04, isf_FxLumaKey + 0.04, l);
		return c.a < 1e-4 ? 0.0 : k;
	}
	if (m == 2) return 1.0;
	return c.a;
}

void main()
{
	vec2 isf_Here = isf_FragNormCoord;
	vec2 isf_At = isf_Here;
	if (isf_FxInertiaGain > 0.0) {
		vec2 isf_D = texture(isf_FxInertia, clamp(isf_Here, 0.0, 1.0)).rg;
		float isf_L = length(isf_D);
		if (isf_L > 0.02) isf_D *= 0.02 / isf_L;
		// Tiny residual displacements would only make the picture swim.
		isf_D *= smoothstep(0.0015, 0.005, isf_L);
		isf_At = isf_Here - isf_D * isf_FxInertiaGain;
	}
	isf_FusedCoord = clamp(isf_At, 0.0, 1.0);
	isf_Main();
	// The file's straight colour as valid premultiplied colour (isf_passes_epilogue).
	vec4 isf_C = clamp(mix(isf_FragColor, vec4(0.0), isnan(isf_FragColor)), 0.0, 1.0);
	isf_C = vec4(isf_C.rgb * isf_C.a, isf_C.a);
	vec4 isf_Src = isf_FxSourcePM(isf_Here);
	isf_Out = isf_FxSafePM(mix(isf_FxSafePM(isf_Src), isf_C, isf_FxMask(isf_Src)));
}
