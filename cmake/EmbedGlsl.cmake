# qor_embed_glsl(<target> <header-name> path=kName ...)
# Adds a generated source to <target> that defines each kName as the exact text
# of its .glsl file, and a header <header-name> declaring them in qor::glsl.
function(qor_embed_glsl target header)
  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/glsl_gen/${target}")
  set(out "${out_dir}/${header}.cpp")
  set(hdr "${out_dir}/${header}")
  set(pairs "")
  set(deps "")
  foreach(pair IN LISTS ARGN)
    string(REPLACE "=" ";" parts "${pair}")
    list(GET parts 0 rel)
    list(GET parts 1 name)
    get_filename_component(abs "${rel}" ABSOLUTE BASE_DIR "${CMAKE_SOURCE_DIR}")
    list(APPEND pairs "${abs}=${name}")
    list(APPEND deps "${abs}")
  endforeach()
  # A ";" would not survive the command line as a list separator: pass "|".
  string(REPLACE ";" "|" pairs_arg "${pairs}")
  add_custom_command(
    OUTPUT "${out}" "${hdr}"
    COMMAND ${CMAKE_COMMAND} "-DOUT=${out}" "-DHDR=${hdr}" "-DHDR_NAME=${header}"
            "-DPAIRS=${pairs_arg}" -P "${CMAKE_SOURCE_DIR}/cmake/embed_glsl.cmake"
    DEPENDS ${deps} "${CMAKE_SOURCE_DIR}/cmake/embed_glsl.cmake"
    COMMENT "Embedding GLSL into ${header}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
  target_include_directories(${target} PUBLIC "${out_dir}")
endfunction()
