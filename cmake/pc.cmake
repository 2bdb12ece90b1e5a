# pc: the emulated PC both programs run on. Every pc_* library is defined
# here: the machine with its headless backend (pc), the chip and its card,
# DOS text files, the text cells, the console font, and the terminal and SDL
# backends; with the tests of pc/.
find_package(ZLIB REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(SOXR REQUIRED IMPORTED_TARGET soxr)

# The YM3812 (OPL2) chip and the AdLib-compatible card.
add_library(pc_opl2 STATIC pc/opl2.cpp pc/adlibcard.cpp)
target_include_directories(pc_opl2 PUBLIC ${CMAKE_SOURCE_DIR})
# The sample loop lives on inlining: build the chip at -O3 whatever the build type.
target_compile_options(pc_opl2 PRIVATE -O3)

add_library(pc STATIC
  pc/console.cpp
  pc/consolecommon.cpp
  pc/doserror.cpp
  pc/frame.cpp
  pc/machine.cpp
  pc/run.cpp
  pc/standardhandles.cpp
  pc/vga.cpp
  pc/headless/headless.cpp)
target_include_directories(pc PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(pc PUBLIC pc_opl2 ${CMAKE_DL_LIBS})

# DOS text files, untyped files, the system's file calls under both, and the
# code page 437 text cells.
add_library(pc_dosfile STATIC pc/dosfile.cpp pc/binfile.cpp pc/hostfile.cpp)
target_link_libraries(pc_dosfile PUBLIC pc)

add_library(pc_textscreen STATIC pc/textscreen.cpp)
target_include_directories(pc_textscreen PUBLIC ${CMAKE_SOURCE_DIR})

# The 8x16 text-mode font (a PSF file, gzipped or not).
add_library(pc_psffont STATIC pc/psffont.cpp)
target_include_directories(pc_psffont PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(pc_psffont PUBLIC ZLIB::ZLIB)

# The backends for a terminal and for an SDL2 window.
add_library(pc_terminal STATIC pc/terminal/terminal.cpp)
target_link_libraries(pc_terminal PUBLIC pc pc_textscreen)

add_library(pc_sdl STATIC
  pc/sdl/keymap.cpp
  pc/sdl/resampler.cpp
  pc/sdl/sdlbackend.cpp)
target_link_libraries(pc_sdl PUBLIC pc PkgConfig::SDL2 PRIVATE PkgConfig::SOXR)

# Tests.
add_executable(pc_test
  tests/pc/machine_test.cpp
  tests/pc/console_test.cpp
  tests/pc/run_test.cpp
  tests/pc/frame_test.cpp
  tests/pc/outputstage_test.cpp)
target_link_libraries(pc_test PRIVATE pc GTest::gtest_main)
gtest_discover_tests(pc_test)

add_executable(pc_dosfile_test tests/pc/dosfile_test.cpp tests/pc/textscreen_test.cpp)
target_link_libraries(pc_dosfile_test PRIVATE pc_dosfile pc_textscreen test_support GTest::gtest_main)
gtest_discover_tests(pc_dosfile_test)

add_executable(pc_terminal_test tests/pc/terminal_test.cpp)
target_link_libraries(pc_terminal_test PRIVATE pc_terminal GTest::gtest_main)
gtest_discover_tests(pc_terminal_test)

add_executable(sdl_test
  tests/sdl/keymap_test.cpp
  tests/sdl/resampler_test.cpp
  tests/sdl/backend_test.cpp)
target_link_libraries(sdl_test PRIVATE pc_sdl GTest::gtest_main)
gtest_discover_tests(sdl_test PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=offscreen")

# The minimal SDL program the SDL backend's CPU use is measured against.
add_executable(minimal_sdl bench/minimal_sdl.cpp)
target_link_libraries(minimal_sdl PRIVATE PkgConfig::SDL2)
