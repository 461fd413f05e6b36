
// Framework main: displaces the effect's coordinate by the body's inertia
// (fxUV in texture coordinates, frameUV the same point in frame
// coordinates), runs the effect's own main (renamed fxMainQor), then
// applies the studio light and the motion reveal to its colour. A
// main-program variant states per frame what the general program tests per
// pixel: FX_NO_INERTIA, FX_INERTIA_DISC or FX_INERTIA_FIELD, FX_NO_STUDIO
// and FX_NO_REVEAL leave out the steps and paths the frame does not use.
void main()
{
    vec2 uv0 = i_uv / maxUV;
    fxUV = i_uv;
    fxUV0 = i_uv;
#if FX_GENERIC_INERTIA && !defined(FX_NO_INERTIA)
    if (Inertia > 0.0) {
        vec2 Dm;
#if defined(FX_INERTIA_FIELD)
        Dm = texture(inertiaField, clamp(uv0, 0.0, 1.0)).rg;
#else
#if !defined(FX_INERTIA_DISC)
        if (fxInertiaPre > 0.5) {
            // Low-passed once per frame by the framework (large outputs).
            Dm = texture(inertiaField, clamp(uv0, 0.0, 1.0)).rg;
        } else
#endif
        {
            // Golden-angle disc of nine taps, centre weighted twice. A host
            // may initialise with an empty viewport: the aspect stays finite.
            float aspYX = resolution.y / max(resolution.x, 1.0);
            vec2 sum = vec2(0.0);
            float wsum = 0.0;
            for (int k = 0; k < 9; ++k) {
                float fk = float(k);
                float ang = 2.39996 * fk;
                float rad = k == 0 ? 0.0 : 0.04 * sqrt(fk / 8.0);
                vec2 off = vec2(cos(ang) * rad * aspYX, sin(ang) * rad);
                float w = k == 0 ? 2.0 : 1.0;
                sum += inertiaD(uv0 + off) * w;
                wsum += w;
            }
            Dm = sum / wsum;
        }
#endif
        float dl = length(Dm);
        if (dl > 0.02) {
            Dm *= 0.02 / dl;
        }
        // Tiny residual displacements would only make the picture swim.
        Dm *= smoothstep(0.0015, 0.005, dl);
        fxUV = i_uv - Dm * Inertia * maxUV;
    }
#endif
    frameUV = fxUV / maxUV;
    fxMainQor();
#if FX_MAKE_3D && !defined(FX_NO_STUDIO)
    if (Studio_3D > 0.001) {
        // The studio shot is valid premultiplied colour whatever the
        // effect's colour was.
        fragColor = safePM(make3DPM(fragColor, uv0, Studio_3D * 0.9, Studio_3D * 0.6, Studio_3D * 0.7));
    }
#endif
#if FX_MOTION_REVEAL && !defined(FX_NO_REVEAL)
    if (Motion_Mode > 0.5 && Motion > 0.001) {
        float mv = smoothstep(0.02, 0.5, texture(revealField, i_uv).r);
        // A host input is not always valid premultiplied colour (float
        // inputs may hold anything): only valid colour is blended in.
        fragColor = mix(safePM(srcPM(uv0)), fragColor, mix(1.0, mv, Motion));
    }
#endif
#if FX_BRAND
    // This build carries no brand kit: the brand overlay is a no-op.
#endif
}
