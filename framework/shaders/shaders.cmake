# GLSL texts embedded into qor_fx at build time (cmake/EmbedGlsl.cmake): each
# file becomes `extern const char kName[]` in namespace qor::glsl, declared in
# the generated header named in the call. Add a pass's shaders by appending
# "path=kName" lines to the list below.

set(QOR_FRAMEWORK_SHADERS
  # Composition of the effect programs.
  framework/shaders/common.glsl=kCommonLibrary
  framework/shaders/studio3d.glsl=kStudio3D
  framework/shaders/input_coord.glsl=kInputCoord
  framework/shaders/safe_math.glsl=kSafeMath
  framework/shaders/main_header.glsl=kMainHeader
  framework/shaders/main_wrapper.glsl=kMainWrapper
  framework/shaders/pre_header.glsl=kPreHeader
  framework/shaders/pre_wrapper.glsl=kPreWrapper
  framework/shaders/state_header.glsl=kStateHeader
  framework/shaders/state_wrapper.glsl=kStateWrapper
)
qor_embed_glsl(qor_fx Shaders.h ${QOR_FRAMEWORK_SHADERS})

# The framework's passes: mask field, motion (capture, reveal, motion field),
# inertia (signal derivatives, physics, low-pass), the upscale blit and the echo
# capture.
qor_embed_glsl(qor_fx PassShaders.h
  framework/shaders/mask_field_mask.glsl=kMaskFS
  framework/shaders/mask_field_blur.glsl=kBlurFS
  framework/shaders/mask_field_smooth.glsl=kMaskSmoothFS
  framework/shaders/motion_capture.glsl=kCaptureFS
  framework/shaders/motion_reveal.glsl=kRevealFS
  framework/shaders/motion_field.glsl=kMotionFS
  framework/shaders/inertia_physics.glsl=kPhysicsFS
  framework/shaders/inertia_flow_deriv.glsl=kFlowDerivFS
  framework/shaders/inertia_lowpass.glsl=kInertiaFS
  framework/shaders/pipeline_blit.glsl=kBlitFS
  framework/shaders/history_echo_copy.glsl=kEchoCopyFS
)

# Debris: simulation step, snapshot atlas, per-tile piece lists, composite
# (with its vertex stage for tile quads) and the plain copy under it.
qor_embed_glsl(qor_fx DebrisShaders.h
  framework/shaders/debris_sim.glsl=kDebrisSimFS
  framework/shaders/debris_render.glsl=kDebrisRenderFS
  framework/shaders/debris_atlas.glsl=kDebrisAtlasFS
  framework/shaders/debris_tiles.glsl=kDebrisTilesFS
  framework/shaders/debris_copy.glsl=kDebrisCopyFS
  framework/shaders/debris_tile_quads.glsl=kDebrisTileQuadsVS
)

# Imported ISF filters: the input copy, the present copy, the texts composed
# around an ISF file, and the main program that shows the filter's result.
qor_embed_glsl(qor_fx IsfShaders.h
  framework/shaders/isf_passes_input.glsl=kIsfInputFS
  framework/shaders/isf_passes_present.glsl=kIsfPresentFS
  framework/shaders/isf_passes_prelude.glsl=kIsfPrelude
  framework/shaders/isf_passes_epilogue.glsl=kIsfEpilogue
  framework/shaders/isf_passes_vertex.glsl=kIsfVertexPrelude
  framework/shaders/isf_passes_default_vertex.glsl=kIsfDefaultVertex
  framework/shaders/isf_main.glsl=kIsfMain
)
