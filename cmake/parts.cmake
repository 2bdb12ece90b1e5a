# The libraries and programs each part of the native build needs, looked up
# once here so every folder asks a PC_HAVE_* variable. Nothing is required: a
# part whose needs are missing is left out, and the configure ends with one
# message naming every part that is off and why (part_summary).
#
#   PC_HAVE_ZLIB       the console font reader (pc_psffont)          zlib
#   PC_HAVE_PICTURE    the intro's picture (tools/mkpicture)          libpng
#   PC_HAVE_SDL        the SDL window backend (pc/sdl)                SDL2, soxr
#   PC_HAVE_FFMPEG     the video export (tools/videoexport)           FFmpeg's libraries
#   PC_HAVE_GTEST      the unit tests                                 GoogleTest
#   PC_HAVE_BENCHMARK  the benchmarks                                 Google Benchmark
#   PC_HAVE_ANSILOVE   collection-png (tools/)                        libansilove
#   PC_HAVE_NASM       the real-DOS programs (build/dos)              nasm
#   PC_HAVE_DOSBOX     their tests in DOSBox                          dosbox
#   PC_HAVE_EMSCRIPTEN the page's folder (build/web)                  emscripten
#   PC_HAVE_BROWSER    its tests in a browser                         chromium, nodejs, python3
#   PC_FUZZ            the libFuzzer targets (-DPC_FUZZ=ON, clang)

set_property(GLOBAL PROPERTY PC_PARTS_OFF "")

# part_off(PART REASON): notes that PART is left out of this build.
function(part_off part reason)
  set_property(GLOBAL APPEND PROPERTY PC_PARTS_OFF "  ${part}: ${reason}")
endfunction()

# part_summary(): the one configure message about what is off.
function(part_summary)
  get_property(parts_off GLOBAL PROPERTY PC_PARTS_OFF)
  if(parts_off)
    list(JOIN parts_off "\n" lines)
    message(STATUS "${PROJECT_NAME} (${PC_TARGET}): parts left out of this build:\n${lines}")
  else()
    message(STATUS "${PROJECT_NAME} (${PC_TARGET}): every part is built")
  endif()
endfunction()

option(PC_FUZZ "Build the libFuzzer targets (clang; instruments the whole build)" OFF)

if(NOT PC_TARGET STREQUAL "native")
  return()
endif()

find_package(ZLIB QUIET)
find_package(PNG QUIET)
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(SDL2 QUIET IMPORTED_TARGET sdl2)
  pkg_check_modules(SOXR QUIET IMPORTED_TARGET soxr)
  pkg_check_modules(FFMPEG QUIET IMPORTED_TARGET libavformat libavcodec libswresample libavutil)
endif()
find_package(GTest QUIET)
find_package(benchmark QUIET)
find_path(ANSILOVE_INCLUDE_DIR ansilove.h)
find_library(ANSILOVE_LIBRARY ansilove)
find_program(NASM_PROGRAM nasm)
find_program(DOSBOX_PROGRAM dosbox)
find_program(EMCMAKE_PROGRAM emcmake)
find_program(CHROMIUM_PROGRAM chromium)
find_program(NODE_PROGRAM node)
find_program(PYTHON3_PROGRAM python3)

set(PC_HAVE_ZLIB ${ZLIB_FOUND})
set(PC_HAVE_PICTURE ${PNG_FOUND})
if(SDL2_FOUND AND SOXR_FOUND)
  set(PC_HAVE_SDL TRUE)
else()
  set(PC_HAVE_SDL FALSE)
endif()
set(PC_HAVE_FFMPEG ${FFMPEG_FOUND})
set(PC_HAVE_GTEST ${GTest_FOUND})
set(PC_HAVE_BENCHMARK ${benchmark_FOUND})
if(ANSILOVE_INCLUDE_DIR AND ANSILOVE_LIBRARY)
  set(PC_HAVE_ANSILOVE TRUE)
else()
  set(PC_HAVE_ANSILOVE FALSE)
endif()
if(NASM_PROGRAM)
  set(PC_HAVE_NASM TRUE)
else()
  set(PC_HAVE_NASM FALSE)
endif()
if(DOSBOX_PROGRAM)
  set(PC_HAVE_DOSBOX TRUE)
else()
  set(PC_HAVE_DOSBOX FALSE)
endif()

if(EMCMAKE_PROGRAM)
  set(PC_HAVE_EMSCRIPTEN TRUE)
else()
  set(PC_HAVE_EMSCRIPTEN FALSE)
endif()
if(CHROMIUM_PROGRAM AND NODE_PROGRAM AND PYTHON3_PROGRAM)
  set(PC_HAVE_BROWSER TRUE)
else()
  set(PC_HAVE_BROWSER FALSE)
endif()

# The programs that need several of them.
if(PC_HAVE_SDL AND PC_HAVE_ZLIB AND PC_HAVE_PICTURE)
  set(PC_BUILDS_BBSINTRO TRUE)        # bbsintro in the window
else()
  set(PC_BUILDS_BBSINTRO FALSE)
endif()
if(PC_HAVE_PICTURE AND PC_HAVE_ZLIB AND PC_HAVE_FFMPEG)
  set(PC_BUILDS_RENDER TRUE)          # bbsintro-render
else()
  set(PC_BUILDS_RENDER FALSE)
endif()

if(NOT PC_HAVE_ZLIB)
  part_off("the console font (bbsintro, bbsintro-render, textscreen-png)" "zlib not found (zlib1g-dev)")
endif()
if(NOT PC_HAVE_PICTURE)
  part_off("the intro's picture (mkpicture, and everything that shows the intro)" "libpng not found (libpng-dev)")
endif()
if(NOT PC_HAVE_SDL)
  part_off("the window (bbsintro, pc/sdl and its tests)" "SDL2 or soxr not found (libsdl2-dev, libsoxr-dev, pkg-config)")
endif()
if(NOT PC_HAVE_FFMPEG)
  part_off("the video export (bbsintro-render and the tests that run it)"
           "FFmpeg's libraries not found (libavformat-dev libavcodec-dev libswresample-dev libavutil-dev, pkg-config)")
endif()
if(NOT PC_HAVE_GTEST)
  part_off("the tests" "GoogleTest not found (libgtest-dev)")
endif()
if(NOT PC_HAVE_BENCHMARK)
  part_off("the benchmarks" "Google Benchmark not found (libbenchmark-dev)")
endif()
if(NOT PC_HAVE_ANSILOVE)
  part_off("collection-png (a collection as pictures)" "libansilove not found (libansilove-dev)")
endif()
if(NOT PC_HAVE_NASM)
  part_off("the real-DOS programs" "nasm not found")
elseif(NOT PC_HAVE_DOSBOX)
  part_off("the DOS programs' tests" "dosbox not found")
endif()
if(NOT PC_HAVE_EMSCRIPTEN)
  part_off("the page's folder (build/web)" "emscripten not found")
elseif(NOT PC_HAVE_BROWSER)
  part_off("the page's tests in a browser" "chromium, node or python3 not found")
endif()
if(PC_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "PC_FUZZ needs clang as the compiler (-DCMAKE_CXX_COMPILER=clang++)")
endif()
if(NOT PC_FUZZ)
  part_off("the fuzz targets" "a build of their own: -DPC_FUZZ=ON with clang (scripts/test.sh makes build-fuzz)")
endif()

if(PC_FUZZ)
  # The fuzz build: everything instrumented, so the fuzzers see the coverage
  # of the libraries they call; fuzz/ links its targets with libFuzzer.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
