# Writes QorCommit.h with the commit of the source tree; the file changes
# only when the commit does, so a build without a new commit recompiles
# nothing.  cmake -DSOURCE=DIR -DOUT=FILE [-DCOMMIT=TEXT] -P commit_header.cmake
set(commit "${COMMIT}")
if(commit STREQUAL "")
  set(commit "unknown")
  find_program(GIT git)
  if(GIT)
    execute_process(COMMAND "${GIT}" -C "${SOURCE}" rev-parse --short=12 HEAD
                    OUTPUT_VARIABLE head RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(rc EQUAL 0 AND head MATCHES "^[0-9a-f]+$")
      set(commit "${head}")
      execute_process(COMMAND "${GIT}" -C "${SOURCE}" status --porcelain --untracked-files=no
                      OUTPUT_VARIABLE changes RESULT_VARIABLE rc ERROR_QUIET)
      if(NOT rc EQUAL 0 OR NOT changes STREQUAL "")
        string(APPEND commit "-dirty")
      endif()
    endif()
  endif()
endif()
if(NOT commit MATCHES "^[A-Za-z0-9._+-]+$")
  message(FATAL_ERROR "QOR_COMMIT '${commit}': letters, digits and . _ + - only")
endif()
file(WRITE "${OUT}.tmp" "// Generated at build time. Do not edit.\n#pragma once\n#define QOR_COMMIT \"${commit}\"\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUT}.tmp" "${OUT}")
file(REMOVE "${OUT}.tmp")
