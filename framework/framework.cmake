# The framework as a static library, qor_fx: each effect library adds its
# own objects; GL-free unit tests link the library directly.
#
# Its folders are layers, listed below from the ground up; a file includes
# only files of its own folder and of folders on lower layers (the test
# framework_layers_test checks it):
#   text/                under everything: identifiers in program text
#                        (header-only, no GL)
#   passes/, composition/, diagnostics/, header/   the ground: pass plumbing,
#                        the effect programs' texts, pass times and the log,
#                        the native effect header and the header text both
#                        header readers share (data, no GL)
#   analysis/, debris/, services/   the pass groups, on the pass plumbing
#   frame/               FXBase and the frame's pass order: knows every group
#   native/, isf/        the effects made from a .glsl or an ISF file
set(QOR_FRAMEWORK_LAYERS "text|passes composition diagnostics header|analysis debris services|frame|native isf")
#
# Each folder's GLSL files sit beside its code and are embedded at build time
# (cmake/EmbedGlsl.cmake): each file becomes `extern const char kName[]` in
# namespace qor::glsl, declared in the folder's generated header named below.
# Add a pass's shaders by appending "file.glsl=kName" lines to its folder's
# list.

file(GLOB QOR_FX_SOURCES CONFIGURE_DEPENDS framework/*/*.cpp)
add_library(qor_fx STATIC ${QOR_FX_SOURCES})
target_link_libraries(qor_fx PUBLIC qor_ffgl qor_json)

# qor_framework_glsl(FOLDER HEADER file.glsl=kName ...): embeds the files of
# framework/FOLDER/ into qor_fx, declared in the generated HEADER, which the
# layers test then counts as a file of FOLDER ("HEADER=FOLDER" in the global
# property QOR_FRAMEWORK_SHADER_HEADERS).
function(qor_framework_glsl folder header)
  set(paths "")
  foreach(pair IN LISTS ARGN)
    list(APPEND paths "framework/${folder}/${pair}")
  endforeach()
  qor_embed_glsl(qor_fx ${header} ${paths})
  set_property(GLOBAL APPEND PROPERTY QOR_FRAMEWORK_SHADER_HEADERS "${header}=${folder}")
endfunction()

# composition/: the texts an effect's programs are composed of.
set(QOR_FRAMEWORK_SHADERS
  common.glsl=kCommonLibrary
  studio3d.glsl=kStudio3D
  input_coord.glsl=kInputCoord
  safe_math.glsl=kSafeMath
  main_header.glsl=kMainHeader
  main_wrapper.glsl=kMainWrapper
  pre_header.glsl=kPreHeader
  pre_wrapper.glsl=kPreWrapper
  state_header.glsl=kStateHeader
  state_wrapper.glsl=kStateWrapper
)
qor_framework_glsl(composition CompositionShaders.h ${QOR_FRAMEWORK_SHADERS})

# The names these texts (and the FFGL layer's prelude) define in every
# composed effect program, for the header check that refuses an input of the
# same name (cmake/framework_names.cmake). Listed when the build is
# configured, and again whenever one of the texts changes (the build then
# configures itself anew), so that every target that compiles the header
# code (qor_fx, the benchmark's copy of it, the checker of a cross build)
# finds the list.
set(_qor_name_sources "${CMAKE_SOURCE_DIR}/ffgl/ffglex/FFGLShader.cpp")
foreach(pair IN LISTS QOR_FRAMEWORK_SHADERS)
  string(REGEX REPLACE "=.*" "" file "${pair}")
  list(APPEND _qor_name_sources "${CMAKE_SOURCE_DIR}/framework/composition/${file}")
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

# analysis/: mask field (mask, the two blur halves and their shared sums,
# smoothing), motion (capture, reveal, motion field), inertia (signal
# derivatives, physics, held subject velocity, low-pass).
qor_framework_glsl(analysis AnalysisShaders.h
  mask_field_mask.glsl=kMaskFS
  mask_field_blur.glsl=kBlurFS
  mask_field_blur_v.glsl=kBlurVFS
  mask_field_blur_sums.glsl=kBlurSums
  mask_field_smooth.glsl=kMaskSmoothFS
  motion_capture.glsl=kCaptureFS
  motion_reveal.glsl=kRevealFS
  motion_field.glsl=kMotionFS
  inertia_physics.glsl=kPhysicsFS
  inertia_flow_deriv.glsl=kFlowDerivFS
  inertia_lowpass.glsl=kInertiaFS
  inertia_subject.glsl=kSubjectFS
)

# debris/: simulation step, snapshot atlas, each piece's reach, per-tile
# piece lists, composite (with its vertex stage for tile quads) and the plain
# copy under it; the piece projection the reach and the composite share.
qor_framework_glsl(debris DebrisShaders.h
  debris_sim.glsl=kDebrisSimFS
  debris_render.glsl=kDebrisRenderFS
  debris_atlas.glsl=kDebrisAtlasFS
  debris_reach.glsl=kDebrisReachFS
  debris_project.glsl=kDebrisProject
  debris_tiles.glsl=kDebrisTilesFS
  debris_copy.glsl=kDebrisCopyFS
  debris_tile_quads.glsl=kDebrisTileQuadsVS
)

# services/: the echo capture.
qor_framework_glsl(services ServiceShaders.h
  history_echo_copy.glsl=kEchoCopyFS
)

# frame/: the upscale blit of a reduced-size main pass.
qor_framework_glsl(frame FrameShaders.h
  pipeline_blit.glsl=kBlitFS
)

# isf/: the input copy, the present copy, the texts composed around an ISF
# file (the last pass's epilogue for the framework's main pass among them),
# and the main program that shows the filter's result.
qor_framework_glsl(isf IsfShaders.h
  isf_passes_input.glsl=kIsfInputFS
  isf_passes_present.glsl=kIsfPresentFS
  isf_passes_prelude.glsl=kIsfPrelude
  isf_passes_epilogue.glsl=kIsfEpilogue
  isf_passes_fused.glsl=kIsfFusedEpilogue
  isf_passes_vertex.glsl=kIsfVertexPrelude
  isf_passes_default_vertex.glsl=kIsfDefaultVertex
  isf_main.glsl=kIsfMain
)
