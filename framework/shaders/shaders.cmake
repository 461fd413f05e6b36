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
