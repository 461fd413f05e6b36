# The project's version, from the file VERSION at the root ("1.1.0"), read
# before project() so that project() carries it too. Every plugin reports
# its major and minor number to hosts unless its effect header names its
# own ("VSN"); the about text hosts show adds the commit.
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/../VERSION" QOR_VERSION LIMIT_COUNT 1)
string(STRIP "${QOR_VERSION}" QOR_VERSION)
if(NOT QOR_VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
  message(FATAL_ERROR "VERSION must hold MAJOR.MINOR.PATCH (for example 1.1.0), not '${QOR_VERSION}'")
endif()
set(QOR_VERSION_MAJOR "${CMAKE_MATCH_1}")
set(QOR_VERSION_MINOR "${CMAKE_MATCH_2}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/../VERSION")

# qor_version_target(): the interface library qor_version, whose consumers
# include QorVersion.h (QOR_VERSION_TEXT, QOR_VERSION_MAJOR,
# QOR_VERSION_MINOR, written at configure time) and QorCommit.h (QOR_COMMIT,
# written at build time, so a new commit needs no new configure). The
# commit is `git rev-parse` of the source tree, "-dirty" added when tracked
# files have changes, "unknown" outside a git checkout; -DQOR_COMMIT=TEXT
# sets it instead (a build from a copied tree).
set(QOR_COMMIT "" CACHE STRING "Commit named in the plugins' about text (empty: ask git at build time)")
function(qor_version_target)
  set(dir "${CMAKE_BINARY_DIR}/generated/version")
  file(MAKE_DIRECTORY "${dir}")
  file(WRITE "${dir}/QorVersion.h.tmp"
"// Generated from VERSION at configure time. Do not edit.
#pragma once
#define QOR_VERSION_TEXT \"${QOR_VERSION}\"
#define QOR_VERSION_MAJOR ${QOR_VERSION_MAJOR}
#define QOR_VERSION_MINOR ${QOR_VERSION_MINOR}
")
  execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${dir}/QorVersion.h.tmp" "${dir}/QorVersion.h")
  add_custom_target(qor_commit_header
    COMMAND ${CMAKE_COMMAND} "-DSOURCE=${CMAKE_SOURCE_DIR}" "-DOUT=${dir}/QorCommit.h" "-DCOMMIT=${QOR_COMMIT}"
            -P "${CMAKE_SOURCE_DIR}/cmake/commit_header.cmake"
    BYPRODUCTS "${dir}/QorCommit.h"
    COMMENT "Naming the commit in QorCommit.h"
    VERBATIM)
  add_library(qor_version INTERFACE)
  target_include_directories(qor_version INTERFACE "${dir}")
  add_dependencies(qor_version qor_commit_header)
endfunction()
