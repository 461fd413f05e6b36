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

# The names these texts (and the FFGL layer's prelude) define in every
# composed effect program, for the header check that refuses an input of the
# same name (cmake/framework_names.cmake). Listed when the build is
# configured, and again whenever one of the texts changes (the build then
# configures itself anew), so that every target that compiles the header
# code (qor_fx, the benchmark's copy of it, the checker of a cross build)
# finds the list.
set(_qor_name_sources "${CMAKE_SOURCE_DIR}/ffgl/ffglex/FFGLShader.cpp")
foreach(pair IN LISTS QOR_FRAMEWORK_SHADERS)
  string(REGEX REPLACE "=.*" "" rel "${pair}")
  list(APPEND _qor_name_sources "${CMAKE_SOURCE_DIR}/${rel}")
endforeach()
string(REPLACE ";" "|" _qor_name_arg "${_qor_name_sources}")
execute_process(
  COMMAND ${CMAKE_COMMAND} "-DOUT=${QOR_FRAMEWORK_NAMES_INC}" "-DFILES=${_qor_name_arg}"
          -P "${CMAKE_SOURCE_DIR}/cmake/framework_names.cmake"
  RESULT_VARIABLE _qor_names_result)
if(NOT _qor_names_result EQUAL 0)
  message(FATAL_ERROR "listing the names of the framework's shaders failed")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_qor_name_sources}
             "${CMAKE_SOURCE_DIR}/cmake/framework_names.cmake")
target_include_directories(qor_fx PUBLIC "${QOR_FRAMEWORK_NAMES_DIR}")

# The framework's passes: mask field, motion (capture, reveal, motion field),
# inertia (signal derivatives, physics, low-pass), the upscale blit and the echo
# capture.
qor_embed_glsl(qor_fx PassShaders.h
  framework/shaders/mask_field_mask.glsl=kMaskFS
  framework/shaders/mask_field_blur.glsl=kBlurFS
  framework/shaders/mask_field_blur_v.glsl=kBlurVFS
  framework/shaders/mask_field_smooth.glsl=kMaskSmoothFS
  framework/shaders/motion_capture.glsl=kCaptureFS
  framework/shaders/motion_reveal.glsl=kRevealFS
  framework/shaders/motion_field.glsl=kMotionFS
  framework/shaders/inertia_physics.glsl=kPhysicsFS
  framework/shaders/inertia_flow_deriv.glsl=kFlowDerivFS
  framework/shaders/inertia_lowpass.glsl=kInertiaFS
  framework/shaders/inertia_subject.glsl=kSubjectFS
  framework/shaders/pipeline_blit.glsl=kBlitFS
  framework/shaders/history_echo_copy.glsl=kEchoCopyFS
)

# Debris: simulation step, snapshot atlas, each piece's reach, per-tile piece lists, composite
# (with its vertex stage for tile quads) and the plain copy under it.
qor_embed_glsl(qor_fx DebrisShaders.h
  framework/shaders/debris_sim.glsl=kDebrisSimFS
  framework/shaders/debris_render.glsl=kDebrisRenderFS
  framework/shaders/debris_atlas.glsl=kDebrisAtlasFS
  framework/shaders/debris_reach.glsl=kDebrisReachFS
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
