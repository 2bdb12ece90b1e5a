# bbsintro's program code (library intro), the product binary bbsintro in an
# SDL window, the headless render tool, the picture's append step, and the
# intro's tests, golden runs, fuzz target and benchmarks. The picture
# (INTRO_PICTURE_PCX) comes from the art fragment.
find_package(PNG REQUIRED)

add_library(intro STATIC
  intro/display.cpp
  intro/intro.cpp
  intro/musicplayer.cpp
  intro/scene.cpp
  intro/board.cpp)
target_link_libraries(intro PUBLIC pc pc_dosfile intro_music)
# The module's bytes for the board's block (intro/board.cpp).
set(INTRO_MODULE_INC ${CMAKE_BINARY_DIR}/generated/intro/intro_module.inc)
add_custom_command(OUTPUT ${INTRO_MODULE_INC}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_SOURCE_DIR}/intro/music/intro.hsc -DOUTPUT=${INTRO_MODULE_INC} -P ${CMAKE_SOURCE_DIR}/cmake/scripts/embed.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/intro/music/intro.hsc ${CMAKE_SOURCE_DIR}/cmake/scripts/embed.cmake)
target_sources(intro PRIVATE ${INTRO_MODULE_INC})
target_include_directories(intro PRIVATE ${CMAKE_BINARY_DIR}/generated/intro)

# A stand-in for the program file where no product binary is built: a few
# bytes with the picture behind them, as the reader finds it.
set(INTRO_PROGRAM_BIN ${CMAKE_BINARY_DIR}/intro/bbsintro-program.bin)
add_custom_command(OUTPUT ${INTRO_PROGRAM_BIN}
  COMMAND sh -c "printf 'bbsintro program stand-in\\n' > \"$0\" && cat \"$1\" >> \"$0\"" ${INTRO_PROGRAM_BIN} ${INTRO_PICTURE_PCX}
  DEPENDS ${INTRO_PICTURE_PCX} intro_picture
  COMMENT "Building the intro's stand-in program file"
  VERBATIM)
add_custom_target(intro_program_bin ALL DEPENDS ${INTRO_PROGRAM_BIN})

# The board's block in a built program, for bbsintro-make and the render tool.
add_library(board_block STATIC tools/boardblock.cpp)
target_include_directories(board_block PUBLIC ${CMAKE_SOURCE_DIR})

add_executable(bbsintro-render tools/bbsintro_render.cpp)
target_link_libraries(bbsintro-render PRIVATE intro board_block pc_psffont tools_wav PNG::PNG ZLIB::ZLIB)
target_compile_definitions(bbsintro-render PRIVATE BBSINTRO_PROGRAM_BIN="${INTRO_PROGRAM_BIN}")
add_dependencies(bbsintro-render intro_program_bin)

# The product binary carries the picture behind its image. The build appends
# it after linking; installing strips (with --strip) and then appends it
# again, so an installed or packaged binary keeps it.
function(intro_append_picture target)
  add_dependencies(${target} intro_picture)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${INTRO_PICTURE_PCX})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND sh ${CMAKE_SOURCE_DIR}/intro/append-picture.sh ${INTRO_PICTURE_PCX} $<TARGET_FILE:${target}>
    COMMENT "Appending the picture to ${target}"
    VERBATIM)
  install(TARGETS ${target} RUNTIME DESTINATION bin)
  install(CODE "
    set(installed \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/$<TARGET_FILE_NAME:${target}>\")
    execute_process(COMMAND sh ${CMAKE_SOURCE_DIR}/intro/append-picture.sh \"${INTRO_PICTURE_PCX}\" \"\${installed}\"
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR \"could not append the picture to \${installed}\")
    endif()")
  add_test(NAME bbsintro_picture_e2e COMMAND sh ${CMAKE_SOURCE_DIR}/tests/intro/bbsintro_e2e.sh $<TARGET_FILE:${target}>)
  set_tests_properties(bbsintro_picture_e2e PROPERTIES TIMEOUT 90)
endfunction()

# The product binary: the intro in an SDL window, with the picture behind it.
set(BBSINTRO_FONT "/usr/share/consolefonts/default8x16.psf.gz" CACHE FILEPATH "the 8x16 CP437 text-mode font")
add_executable(bbsintro intro/bbsintro_main.cpp)
target_link_libraries(bbsintro PRIVATE intro intro_music pc_sdl pc_opl2 pc_psffont)
target_compile_definitions(bbsintro PRIVATE BBSINTRO_FONT="${BBSINTRO_FONT}")
# The program as linked, before its picture, for bbsintro-make (maker.cmake).
add_custom_command(TARGET bbsintro POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/maker
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:bbsintro> ${CMAKE_BINARY_DIR}/maker/bbsintro
  VERBATIM)
intro_append_picture(bbsintro)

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
# A standard output that is closed, or a pipe nobody reads, changes nothing.
foreach(case broken-pipe closed-error closed-escape)
  add_test(NAME bbsintro_stdout_${case}_e2e
           COMMAND sh ${CMAKE_SOURCE_DIR}/tests/intro/bbsintro_stdout_e2e.sh $<TARGET_FILE:bbsintro> ${case})
  set_tests_properties(bbsintro_stdout_${case}_e2e PROPERTIES TIMEOUT 90 SKIP_RETURN_CODE 77)
endforeach()

# Tests.
add_executable(intro_test
  tests/intro/display_test.cpp
  tests/intro/scene_test.cpp
  tests/intro/driver_test.cpp
  tests/intro/intro_fixture.cpp)
target_link_libraries(intro_test PRIVATE intro GTest::gtest_main)
target_compile_definitions(intro_test PRIVATE INTRO_PROGRAM_BIN="${INTRO_PROGRAM_BIN}"
  INTRO_PICTURE_PCX="${INTRO_PICTURE_PCX}")
add_dependencies(intro_test intro_program_bin)
gtest_discover_tests(intro_test)

add_test(NAME intro_golden_run
  COMMAND sh ${CMAKE_SOURCE_DIR}/scripts/regen-golden.sh --check $<TARGET_FILE:bbsintro-render>)

# The golden register log: the first 60 s (4206 frames) of the intro's music
# on the headless machine. Regenerate with scripts/regen-golden.sh.
add_test(NAME hsc_golden_opl_log
  COMMAND sh -c "\"$1\" --max-frames 4206 --opl-log \"$2\" >/dev/null; [ $? -eq 3 ] && cmp \"$2\" \"$3\"" sh
          $<TARGET_FILE:bbsintro-render> ${CMAKE_BINARY_DIR}/generated/opl-60s.log
          ${CMAKE_SOURCE_DIR}/tests/intro/golden/opl-60s.log)

# The picture reader under libFuzzer, when clang++ is at hand.
find_program(INTRO_CLANGXX NAMES clang++ clang++-14)
if(INTRO_CLANGXX)
  set(PICTURE_FUZZ ${CMAKE_BINARY_DIR}/fuzz/picture_fuzz)
  set(PICTURE_FUZZ_CORPUS ${CMAKE_BINARY_DIR}/fuzz/picture-corpus)
  set(fuzz_sources
    fuzz/picture_fuzz.cpp pc/binfile.cpp pc/hostfile.cpp intro/display.cpp
    "$<TARGET_PROPERTY:pc,SOURCES>" "$<TARGET_PROPERTY:pc_opl2,SOURCES>")
  add_custom_command(OUTPUT ${PICTURE_FUZZ}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/fuzz ${PICTURE_FUZZ_CORPUS}
    COMMAND ${CMAKE_COMMAND} -E copy ${INTRO_PICTURE_PCX} ${PICTURE_FUZZ_CORPUS}/picture.pcx
    COMMAND ${INTRO_CLANGXX} -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I${CMAKE_SOURCE_DIR}
            ${fuzz_sources} -ldl -o ${PICTURE_FUZZ}
    DEPENDS ${fuzz_sources} ${INTRO_PICTURE_PCX} intro_picture
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    COMMENT "Building the picture reader's fuzz target with clang"
    COMMAND_EXPAND_LISTS
    VERBATIM)
  add_custom_target(picture_fuzz ALL DEPENDS ${PICTURE_FUZZ})
  add_test(NAME picture_fuzz_bounded
    COMMAND ${PICTURE_FUZZ} -max_total_time=20 -max_len=16384 -timeout=5 ${PICTURE_FUZZ_CORPUS})
  set_tests_properties(picture_fuzz_bounded PROPERTIES TIMEOUT 120)
endif()

if(benchmark_FOUND)
  add_executable(intro_bench bench/intro_bench.cpp)
  target_link_libraries(intro_bench PRIVATE intro benchmark::benchmark)
  target_compile_definitions(intro_bench PRIVATE INTRO_PROGRAM_BIN="${INTRO_PROGRAM_BIN}")
  add_dependencies(intro_bench intro_program_bin)
endif()
