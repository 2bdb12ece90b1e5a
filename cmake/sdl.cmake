# The PC in an SDL2 window (pc_sdl), the product binary bbsintro, the minimal
# SDL program the backend's CPU use is measured against, and their tests.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(SOXR REQUIRED IMPORTED_TARGET soxr)

add_library(pc_sdl STATIC
  pc/sdl/keymap.cpp
  pc/sdl/resampler.cpp
  pc/sdl/sdlbackend.cpp)
target_link_libraries(pc_sdl PUBLIC pc PkgConfig::SDL2 PRIVATE PkgConfig::SOXR)

add_executable(sdl_test
  tests/sdl/keymap_test.cpp
  tests/sdl/resampler_test.cpp
  tests/sdl/backend_test.cpp)
target_link_libraries(sdl_test PRIVATE pc_sdl GTest::gtest_main)
gtest_discover_tests(sdl_test PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=offscreen")

add_executable(minimal_sdl bench/minimal_sdl.cpp)
target_link_libraries(minimal_sdl PRIVATE PkgConfig::SDL2)

set(BBSINTRO_FONT "/usr/share/consolefonts/default8x16.psf.gz" CACHE FILEPATH "the 8x16 CP437 text-mode font")

if(TARGET intro AND EXISTS ${CMAKE_SOURCE_DIR}/intro/bbsintro_main.cpp)
  add_executable(bbsintro intro/bbsintro_main.cpp)
  target_link_libraries(bbsintro PRIVATE intro intro_music pc_sdl pc_opl2)
  target_compile_definitions(bbsintro PRIVATE BBSINTRO_FONT="${BBSINTRO_FONT}")
  # The font loader: its own library where the intro fragment builds one.
  if(TARGET pc_psffont)
    target_link_libraries(bbsintro PRIVATE pc_psffont)
  else()
    find_package(ZLIB REQUIRED)
    target_sources(bbsintro PRIVATE pc/psffont.cpp)
    target_link_libraries(bbsintro PRIVATE ZLIB::ZLIB)
  endif()
  if(COMMAND intro_append_picture)
    intro_append_picture(bbsintro)
  endif()

  add_test(NAME bbsintro_break_e2e COMMAND ${CMAKE_SOURCE_DIR}/tests/sdl/bbsintro_e2e.sh $<TARGET_FILE:bbsintro> break)
  add_test(NAME bbsintro_no_display_e2e
           COMMAND ${CMAKE_SOURCE_DIR}/tests/sdl/bbsintro_e2e.sh $<TARGET_FILE:bbsintro> no-display)
  add_test(NAME bbsintro_escape_e2e
           COMMAND ${CMAKE_SOURCE_DIR}/tests/sdl/bbsintro_e2e.sh $<TARGET_FILE:bbsintro> escape)
  add_test(NAME bbsintro_no_end_screen_e2e
           COMMAND ${CMAKE_SOURCE_DIR}/tests/sdl/bbsintro_e2e.sh $<TARGET_FILE:bbsintro> escape-no-end-screen)
  add_test(NAME bbsintro_arguments_e2e
           COMMAND ${CMAKE_SOURCE_DIR}/tests/sdl/bbsintro_e2e.sh $<TARGET_FILE:bbsintro> arguments)
  set_tests_properties(bbsintro_break_e2e bbsintro_escape_e2e bbsintro_no_end_screen_e2e PROPERTIES TIMEOUT 90)
  set_tests_properties(bbsintro_escape_e2e bbsintro_no_end_screen_e2e PROPERTIES SKIP_RETURN_CODE 77)
endif()
