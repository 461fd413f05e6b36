# Checks that framework/ keeps its layers: every source file sits in a folder
# of a layer, and includes only files of its own folder or of folders on
# lower layers (never a folder on its own layer or above), so that no folder
# includes another that includes it back.
#
#   cmake -DROOT=<source tree> -DLAYERS="a b|c d|e" -DSHADER_HEADERS="X.h=a|Y.h=c" -P layers.cmake
#
# LAYERS lists the folders of each layer from the ground up, layers separated
# by "|", and SHADER_HEADERS the folder of each generated shader header,
# which counts as a file of that folder (framework/framework.cmake defines
# both).
# Each fault is printed as "file: ..." and the check fails when there is one.
string(REPLACE "|" ";" layers "${LAYERS}")
set(rank 0)
foreach(layer IN LISTS layers)
  string(REPLACE " " ";" folders "${layer}")
  foreach(folder IN LISTS folders)
    set(rank_${folder} ${rank})
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()

# The generated headers, by the folder whose GLSL they hold.
string(REPLACE "|" ";" headers "${SHADER_HEADERS}")
foreach(pair IN LISTS headers)
  string(REGEX REPLACE "=.*" "" header "${pair}")
  string(REGEX REPLACE ".*=" "" folder "${pair}")
  set(generated_${header} ${folder})
endforeach()

set(faults "")
file(GLOB loose RELATIVE "${ROOT}" "${ROOT}/framework/*.h" "${ROOT}/framework/*.cpp" "${ROOT}/framework/*.glsl")
foreach(file IN LISTS loose)
  list(APPEND faults "${file}: a source file outside the layer folders")
endforeach()

file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/framework/*.h" "${ROOT}/framework/*.cpp")
list(SORT sources)
foreach(file IN LISTS sources)
  if(file MATCHES "^framework/[^/]+$")
    continue()  # a loose file, named above
  elseif(NOT file MATCHES "^framework/([^/]+)/[^/]+$")
    list(APPEND faults "${file}: not directly in a layer folder")
    continue()
  endif()
  set(folder "${CMAKE_MATCH_1}")
  if(NOT DEFINED rank_${folder})
    list(APPEND faults "${file}: its folder ${folder}/ is on no layer (framework/framework.cmake)")
    continue()
  endif()
  file(STRINGS "${ROOT}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" included "${line}")
    set(to "")
    if(included MATCHES "^(host|tools|effects|tests)/")
      list(APPEND faults "${file}: includes ${included}, which stands above the framework")
      continue()
    elseif(included MATCHES "^framework/([^/]+)/")
      set(to "${CMAKE_MATCH_1}")
    elseif(DEFINED generated_${included})
      set(to "${generated_${included}}")
    endif()
    if(to STREQUAL "" OR to STREQUAL folder)
      continue()
    endif()
    if(NOT DEFINED rank_${to})
      list(APPEND faults "${file}: includes ${included} from ${to}/, which is on no layer")
    elseif(NOT rank_${to} LESS rank_${folder})
      list(APPEND faults "${file}: includes ${included}, but ${to}/ is not on a lower layer than ${folder}/")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "framework layers:\n${text}")
endif()
list(LENGTH sources count)
message(STATUS "framework layers: ${count} files, every include points down")
