# Release builds (scripts/release.sh, scripts/repro-check.sh) turn on
# QOR_REPRODUCIBLE: the same sources then give the same bytes in whatever
# folder they are built and at whatever time.
#   - no build paths in the objects: the source and build folders are mapped
#     to fixed names (__FILE__, debug info, profile data);
#   - no time stamps: the PE header's link time is left zero;
#   - no symbol tables: the modules are stripped (they only need their
#     exports), which also drops the object file names the linker records.
# With QOR_LINK_MAPS every plugin module also writes the linker's map to
# link-maps/<target>.map: the list of what went into it, from which the
# release's third-party notices are made (scripts/notices.sh).
option(QOR_REPRODUCIBLE "Build path- and time-independent, stripped binaries" OFF)
option(QOR_LINK_MAPS "Write a linker map per plugin module into link-maps/" OFF)
if(QOR_REPRODUCIBLE)
  # When two maps match a path the last one given wins: the build folder,
  # often inside the source folder, comes last.
  add_compile_options("-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=src/" "-ffile-prefix-map=${CMAKE_BINARY_DIR}/=build/")
  add_link_options(-s)
  if(WIN32)
    add_link_options(-Wl,--no-insert-timestamp)
  endif()
endif()

function(qor_link_map target)
  if(QOR_LINK_MAPS)
    file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/link-maps")
    target_link_options(${target} PRIVATE "-Wl,-Map=${CMAKE_BINARY_DIR}/link-maps/${target}.map")
  endif()
endfunction()
