
// ---------------------------------------------------------------- mask blur sums
// The weighted sums of both halves of the separable mask blur
// (mask_field_blur.glsl along the rows, mask_field_blur_v.glsl along the
// columns), which gather their taps each in their own way and hand them
// here: smallLo[i] and smallHi[i] lie i + 1 texels before and after the
// centre, wideLo[i] and wideHi[i] 3 (i + 1) texels. The small blur is a
// 9-tap Gaussian (sigma 2 texels), the wide one 15 taps at a stride of 3
// (sigma 12 texels); the weights are exp(-d*d/8) and exp(-d*d/32) as
// literals. Each sum is divided by the sum of its weights, added in the same
// order, so that a constant run blurs to exactly itself.
const float kSmallWeights[4] = float[4](0.882496903, 0.60653066, 0.324652467, 0.135335283);
const float kWideWeights[7] =
	float[7](0.969233234, 0.882496903, 0.754839602, 0.60653066, 0.457833362, 0.324652467, 0.216265167);

vec4 fxSmallBlur(vec4 centre, vec4 smallLo[4], vec4 smallHi[4])
{
	vec4 sum = centre;
	float weight = 1.0;
	for (int i = 0; i < 4; ++i) {
		sum += kSmallWeights[i] * (smallLo[i] + smallHi[i]);
		weight += kSmallWeights[i] * 2.0;
	}
	return sum / weight;
}

vec4 fxWideBlur(vec4 centre, vec4 wideLo[7], vec4 wideHi[7])
{
	vec4 sum = centre;
	float weight = 1.0;
	for (int i = 0; i < 7; ++i) {
		sum += kWideWeights[i] * (wideLo[i] + wideHi[i]);
		weight += kWideWeights[i] * 2.0;
	}
	return sum / weight;
}
