# Effect plugins. An effect is a folder <dir>/<name>/ holding <name>.glsl
# (the shader, opening with its JSON header) and, when it needs C++ hooks,
# source files of its own. qor_effect_plugin(<dir>) makes the library
# Qor<Name> from it (Name: the folder name with its first letter and every
# letter after '_' upper-cased, the '_' dropped), embedding only that
# folder's shader, and records it in the global properties
#   QOR_EFFECT_NAMES     the folder names (object library qor_effect_<name>)
#   QOR_EFFECT_PLUGINS   the library targets, in the order made
#   QOR_EFFECT_GLSL      their shader files (relative to the source tree)
# qor_effect_headers_check() then gives every recorded effect a build step
# of its own that checks its header before its objects compile: a bad header
# fails that effect's library alone, with file:line: "KEY": message, and the
# other effects build. The same step refuses an ID or plugin name that
# another effect's header (one that reads) already has, naming both files,
# and a folder name the naming rules refuse (see qor_effect_library_name).

# nlohmann-json: header-only. The cross build gets an include folder that
# holds only nlohmann/, never the build machine's whole /usr/include.
find_path(QOR_NLOHMANN_INCLUDE nlohmann/json.hpp PATHS /usr/include /usr/local/include NO_CMAKE_FIND_ROOT_PATH)
if(NOT QOR_NLOHMANN_INCLUDE)
  message(FATAL_ERROR "nlohmann/json.hpp not found: install nlohmann-json3-dev (scripts/setup.sh)")
endif()
add_library(qor_json INTERFACE)
if(CMAKE_CROSSCOMPILING)
  set(_qor_json_dir "${CMAKE_BINARY_DIR}/nlohmann_include")
  file(MAKE_DIRECTORY "${_qor_json_dir}")
  file(CREATE_LINK "${QOR_NLOHMANN_INCLUDE}/nlohmann" "${_qor_json_dir}/nlohmann" SYMBOLIC)
  target_include_directories(qor_json SYSTEM INTERFACE "${_qor_json_dir}")
else()
  target_include_directories(qor_json SYSTEM INTERFACE "${QOR_NLOHMANN_INCLUDE}")
endif()

# The names the framework's shaders define, listed by
# framework/framework.cmake; the header check refuses inputs of those
# names.
set(QOR_FRAMEWORK_NAMES_DIR "${CMAKE_BINARY_DIR}/framework_names")
set(QOR_FRAMEWORK_NAMES_INC "${QOR_FRAMEWORK_NAMES_DIR}/FrameworkNames.inc")

# The checker runs on the build machine. A cross build compiles it with the
# build machine's own compiler, or uses one built already from the same
# sources (QOR_EFFECT_CHECKER, e.g. a Linux tree's qor-effect-check: the
# release and reproducibility scripts save its compile that way).
# It also reads ISF folders and embeds their imported images (libpng, on the
# build machine only: the plugins need no image library).
set(QOR_EFFECT_CHECK_SOURCES "${CMAKE_SOURCE_DIR}/tools/effect_check/effect_check.cpp"
                             "${CMAKE_SOURCE_DIR}/tools/effect_check/isf_embed.cpp"
                             "${CMAKE_SOURCE_DIR}/tools/effect_check/isf_files.cpp"
                             "${CMAKE_SOURCE_DIR}/framework/header/effect_header.cpp"
                             "${CMAKE_SOURCE_DIR}/framework/header/effect_names.cpp"
                             "${CMAKE_SOURCE_DIR}/framework/header/header_text.cpp"
                             "${CMAKE_SOURCE_DIR}/framework/isf/isf_header.cpp"
                             "${CMAKE_SOURCE_DIR}/framework/isf/isf_expr.cpp")
set(QOR_EFFECT_CHECKER "" CACHE FILEPATH "A built effect header checker for cross builds (empty: build one)")
if(CMAKE_CROSSCOMPILING AND QOR_EFFECT_CHECKER)
  set(QOR_EFFECT_CHECK "${QOR_EFFECT_CHECKER}")
  set(QOR_EFFECT_CHECK_DEPENDS "${QOR_EFFECT_CHECKER}")
elseif(CMAKE_CROSSCOMPILING)
  find_program(QOR_HOST_CXX NAMES c++ g++ clang++ NO_CMAKE_FIND_ROOT_PATH)
  if(NOT QOR_HOST_CXX)
    message(FATAL_ERROR "a native C++ compiler is needed to build the effect header checker")
  endif()
  set(QOR_EFFECT_CHECK "${CMAKE_BINARY_DIR}/qor-effect-check-native")
  add_custom_command(
    OUTPUT "${QOR_EFFECT_CHECK}"
    COMMAND "${QOR_HOST_CXX}" -std=c++17 -O1 "-I${CMAKE_SOURCE_DIR}" "-I${QOR_NLOHMANN_INCLUDE}"
            "-I${QOR_FRAMEWORK_NAMES_DIR}" ${QOR_EFFECT_CHECK_SOURCES} -o "${QOR_EFFECT_CHECK}" -lpng
    DEPENDS ${QOR_EFFECT_CHECK_SOURCES} "${CMAKE_SOURCE_DIR}/framework/header/effect_header.h"
            "${CMAKE_SOURCE_DIR}/framework/header/effect_names.h" "${QOR_FRAMEWORK_NAMES_INC}"
            "${CMAKE_SOURCE_DIR}/framework/header/header_text.h" "${CMAKE_SOURCE_DIR}/framework/text/identifier.h"
            "${CMAKE_SOURCE_DIR}/framework/header/framework_params.h"
            "${CMAKE_SOURCE_DIR}/framework/isf/isf_header.h" "${CMAKE_SOURCE_DIR}/framework/isf/isf_expr.h"
            "${CMAKE_SOURCE_DIR}/tools/effect_check/isf_embed.h" "${CMAKE_SOURCE_DIR}/tools/effect_check/isf_files.h"
    COMMENT "Building the native effect header checker"
    VERBATIM)
  set(QOR_EFFECT_CHECK_DEPENDS "${QOR_EFFECT_CHECK}")
else()
  add_executable(qor-effect-check ${QOR_EFFECT_CHECK_SOURCES})
  target_include_directories(qor-effect-check PRIVATE "${CMAKE_SOURCE_DIR}" "${QOR_FRAMEWORK_NAMES_DIR}")
  find_package(PNG REQUIRED)
  target_link_libraries(qor-effect-check PRIVATE qor_json PNG::PNG)
  set(QOR_EFFECT_CHECK qor-effect-check)
  set(QOR_EFFECT_CHECK_DEPENDS qor-effect-check)
endif()

# The library name of an effect folder: scrambloid -> QorScrambloid,
# my_look -> QorMyLook. The naming rules live in C++
# (framework/header/effect_names.h), answered by qor-effect-check; but a
# target needs its name when CMake configures, before any checker is
# built. So this function makes the name the target needs, and nothing more:
# each effect's header check step (qor_effect_headers_check) gives the
# checker the library made here (--library), and the checker refuses, for
# that effect alone and before its objects compile, a folder name its rules
# do not allow ("3d", "My-Look") or a library other than the one the rules
# name. A rule changed in C++ but not here thus fails the build at once.
function(qor_effect_library_name name out)
  string(REPLACE "_" ";" words "${name}")
  set(result "Qor")
  foreach(word IN LISTS words)
    if(word STREQUAL "")
      continue()
    endif()
    string(SUBSTRING "${word}" 0 1 first)
    string(SUBSTRING "${word}" 1 -1 rest)
    string(TOUPPER "${first}" first)
    string(APPEND result "${first}${rest}")
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# The plugin library `target` of effect folder `name` from its object
# library, listed with the effects (their names, libraries and source files).
function(qor_effect_module name target objects source_name)
  add_library(${target} SHARED)
  target_link_libraries(${target} PRIVATE ${objects} qor_fx)
  qor_plugin_module(${target} DEV_ENTRY)

  set_property(GLOBAL APPEND PROPERTY QOR_EFFECT_NAMES ${name})
  set_property(GLOBAL APPEND PROPERTY QOR_EFFECT_PLUGINS ${target})
  set_property(GLOBAL APPEND PROPERTY QOR_EFFECT_GLSL "${source_name}")
endfunction()

function(qor_effect_plugin dir)
  get_filename_component(name "${dir}" NAME)
  set(glsl "${dir}/${name}.glsl")
  if(NOT EXISTS "${glsl}")
    message(FATAL_ERROR "${dir}: the effect's shader ${name}.glsl is missing")
  endif()
  qor_effect_library_name("${name}" target)
  if(TARGET ${target})
    message(FATAL_ERROR "${dir}: a library ${target} exists already")
  endif()
  file(RELATIVE_PATH source_name "${CMAKE_SOURCE_DIR}" "${glsl}")

  # The effect's own objects (its sources or the default factory, the
  # registration and its shader text), shared by the plugin library and
  # the fuzzer.
  file(GLOB own CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(NOT own)
    set(own "${CMAKE_SOURCE_DIR}/host/DefaultEffect.cpp")
  endif()
  set(objects qor_effect_${name})
  add_library(${objects} OBJECT ${own} "${CMAKE_SOURCE_DIR}/host/EffectRegistration.cpp")
  target_link_libraries(${objects} PUBLIC qor_fx PRIVATE qor_version)
  add_dependencies(${objects} qor_commit_header)
  target_compile_definitions(${objects} PRIVATE "QOR_EFFECT_SOURCE=\"${source_name}\"")
  qor_embed_glsl(${objects} EffectText.h "${glsl}=kEffectText")

  qor_effect_module(${name} ${target} ${objects} "${source_name}")
endfunction()

# An ISF folder <dir>/<name>/ holding <name>.fs as published (with its
# <name>.vs, the images its IMPORTED names and an optional <name>.json
# sidecar) makes the library Qor<Name> the same way: the texts are embedded
# byte for byte, the imported images decoded at build time into binary files
# the generated source includes through the assembler.
set(QOR_ISF_EMPTY "${CMAKE_BINARY_DIR}/isf_empty.txt")
file(WRITE "${QOR_ISF_EMPTY}" "")
function(qor_isf_plugin dir)
  get_filename_component(name "${dir}" NAME)
  set(fs "${dir}/${name}.fs")
  qor_effect_library_name("${name}" target)
  if(TARGET ${target})
    message(FATAL_ERROR "${dir}: a library ${target} exists already")
  endif()
  file(RELATIVE_PATH source_name "${CMAKE_SOURCE_DIR}" "${fs}")
  file(RELATIVE_PATH folder_name "${CMAKE_SOURCE_DIR}" "${dir}")
  set(vs "${dir}/${name}.vs")
  if(NOT EXISTS "${vs}")
    set(vs "${QOR_ISF_EMPTY}")
  endif()
  set(sidecar "${dir}/${name}.json")
  if(NOT EXISTS "${sidecar}")
    set(sidecar "${QOR_ISF_EMPTY}")
  endif()

  set(objects qor_effect_${name})
  set(gen "${CMAKE_CURRENT_BINARY_DIR}/isf_gen/${name}")
  file(MAKE_DIRECTORY "${gen}")
  file(GLOB images CONFIGURE_DEPENDS "${dir}/*.png")
  add_custom_command(
    OUTPUT "${gen}/IsfImages.cpp" "${gen}/IsfImages.h"
    COMMAND "${QOR_EFFECT_CHECK}" --embed-isf "${source_name}" "${gen}/IsfImages.cpp" "${gen}/IsfImages.h"
    WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}"
    DEPENDS "${fs}" ${images} ${QOR_EFFECT_CHECK_DEPENDS}
    COMMENT "Embedding the images of ${source_name}"
    VERBATIM)
  add_library(${objects} OBJECT "${CMAKE_SOURCE_DIR}/host/IsfRegistration.cpp" "${gen}/IsfImages.cpp")
  target_include_directories(${objects} PRIVATE "${gen}")
  target_link_libraries(${objects} PUBLIC qor_fx PRIVATE qor_version)
  add_dependencies(${objects} qor_commit_header)
  target_compile_definitions(${objects} PRIVATE "QOR_ISF_FS=\"${source_name}\""
                             "QOR_ISF_SIDECAR=\"${folder_name}/${name}.json\"" "QOR_ISF_FOLDER=\"${name}\"")
  qor_embed_glsl(${objects} IsfText.h "${fs}=kIsfFragmentText" "${vs}=kIsfVertexText" "${sidecar}=kIsfSidecarText")

  qor_effect_module(${name} ${target} ${objects} "${source_name}")
endfunction()

# Every folder of <dir> that holds <folder>/<folder>.glsl is an effect; one
# that holds <folder>/<folder>.fs instead is an ISF effect.
function(qor_effect_folders dir)
  file(GLOB isf_files CONFIGURE_DEPENDS "${dir}/*/*.fs")
  foreach(fs IN LISTS isf_files)
    get_filename_component(folder "${fs}" DIRECTORY)
    get_filename_component(folder_name "${folder}" NAME)
    get_filename_component(fs_name "${fs}" NAME_WE)
    if(fs_name STREQUAL folder_name AND NOT EXISTS "${folder}/${folder_name}.glsl")
      qor_isf_plugin("${folder}")
    endif()
  endforeach()
  file(GLOB shaders CONFIGURE_DEPENDS "${dir}/*/*.glsl")
  set(done "")
  foreach(shader IN LISTS shaders)
    get_filename_component(folder "${shader}" DIRECTORY)
    get_filename_component(folder_name "${folder}" NAME)
    get_filename_component(shader_name "${shader}" NAME_WE)
    if(shader_name STREQUAL folder_name AND NOT folder IN_LIST done)
      list(APPEND done "${folder}")
      qor_effect_plugin("${folder}")
    endif()
  endforeach()
endfunction()

# The header check of every effect recorded so far, one build step per
# effect; call once, after the last qor_effect_plugin. Each step checks its
# own header in full and compares its ID and name with the other headers
# (a header that does not read is its own effect's problem and is skipped
# there). qor_effect_headers_checked runs them all.
function(qor_effect_headers_check)
  get_property(names GLOBAL PROPERTY QOR_EFFECT_NAMES)
  get_property(shaders GLOBAL PROPERTY QOR_EFFECT_GLSL)
  get_property(plugins GLOBAL PROPERTY QOR_EFFECT_PLUGINS)
  set(all "")
  foreach(shader IN LISTS shaders)
    list(APPEND all "${CMAKE_SOURCE_DIR}/${shader}")
    # An ISF folder's sidecar and images are part of what its check reads.
    if(shader MATCHES "\\.fs$")
      get_filename_component(folder "${CMAKE_SOURCE_DIR}/${shader}" DIRECTORY)
      file(GLOB extra CONFIGURE_DEPENDS "${folder}/*.json" "${folder}/*.png")
      list(APPEND all ${extra})
    endif()
  endforeach()
  foreach(name shader plugin IN ZIP_LISTS names shaders plugins)
    set(others "${shaders}")
    list(REMOVE_ITEM others "${shader}")
    set(stamp "${CMAKE_BINARY_DIR}/effect_headers/${name}.txt")
    add_custom_command(
      OUTPUT "${stamp}"
      COMMAND "${QOR_EFFECT_CHECK}" --stamp "${stamp}" --library ${plugin} "${shader}" --others ${others}
      WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}"
      DEPENDS ${all} ${QOR_EFFECT_CHECK_DEPENDS}
      COMMENT "Checking the header of ${shader}"
      VERBATIM)
    add_custom_target(qor_effect_header_${name} DEPENDS "${stamp}")
    add_dependencies(qor_effect_${name} qor_effect_header_${name})
    add_dependencies(qor_effect_headers_checked qor_effect_header_${name})
  endforeach()
endfunction()
add_custom_target(qor_effect_headers_checked)
