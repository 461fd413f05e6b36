# The plugMain fuzzer (libFuzzer): a build tree of its own, clang only, with
# every target compiled with AddressSanitizer and UndefinedBehaviorSanitizer
# and libFuzzer's coverage instrumentation. scripts/fuzz.sh configures it:
#   CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DQOR_BUILD_FUZZ=ON \
#     -DQOR_BUILD_TESTS=OFF -DQOR_BUILD_BENCH=OFF
# Only the target plugmain_fuzz is meant to be built in such a tree.
option(QOR_BUILD_FUZZ "Build the plugMain fuzzer (clang, Linux; sanitizers on every target)" OFF)
if(QOR_BUILD_FUZZ)
  if(WIN32 OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QOR_BUILD_FUZZ needs clang on Linux (CC=clang-14 CXX=clang++-14)")
  endif()
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
                      -fsanitize=fuzzer-no-link)
  add_link_options(-fsanitize=address,undefined)
endif()
