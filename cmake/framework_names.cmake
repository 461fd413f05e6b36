# Writes the names the framework defines in every composed effect program, as
# a C++ list of string literals (one per line), for the header check that
# refuses an effect input of the same name:
#   cmake -DOUT=names.inc -DFILES="a.glsl|b.glsl|prelude.cpp" -P framework_names.cmake
# From each file: the names of uniforms, inputs and outputs, functions and
# structs it declares, its #define macros and the macros it tests, and the
# global variables declared at the start of a line.
string(REPLACE "|" ";" files "${FILES}")
set(names "")
set(ident "[A-Za-z_][A-Za-z0-9_]*")
foreach(file IN LISTS files)
  file(READ "${file}" text)
  if(file MATCHES "\\.cpp$")
    # The FFGL layer's prelude of every fragment program, a C++ string.
    string(REGEX MATCH "kFragmentPrelude\\[\\] =([^;]|;[^\n])*;\n" text "${text}")
  endif()
  # Comments first, so that words in them never count.
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")
  string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" text "${text}")
  # C++ string literals hold their GLSL with escaped tabs and line breaks.
  string(REPLACE "\\t" " " text "${text}")
  string(REPLACE "\\n" "\n" text "${text}")
  set(patterns
    "(^|[^A-Za-z0-9_])(uniform|in|out)[ \t]+${ident}[ \t]+(${ident})"
    "()#[ \t]*(define|ifdef|ifndef)[ \t]+(${ident})"
    "()(defined)[ \t]*\\([ \t]*(${ident})"
    "()(struct)[ \t]+(${ident})"
    "(^|\n)[ \t]*(${ident})[ \t]+(${ident})[ \t]*\\("
    "(^|\n)(${ident})[ \t]+(${ident})[ \t]*[=;]")
  foreach(pattern IN LISTS patterns)
    string(REGEX MATCHALL "${pattern}" found "${text}")
    foreach(match IN LISTS found)
      string(REGEX REPLACE "${pattern}" "\\2" first "${match}")
      string(REGEX REPLACE "${pattern}" "\\3" name "${match}")
      # "return f(" and "else if (" are statements, not declarations.
      if(NOT first MATCHES "^(return|else)$")
        list(APPEND names "${name}")
      endif()
    endforeach()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
set(out "// Generated from the framework's shader sources: names every composed\n// effect program defines.\n")
foreach(name IN LISTS names)
  string(APPEND out "\"${name}\",\n")
endforeach()
# Rewrite only on change, so that nothing rebuilds needlessly.
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
  if(old STREQUAL out)
    return()
  endif()
endif()
file(WRITE "${OUT}" "${out}")
