# BBSINTRO.EXE (built with the other DOS programs, see dos.cmake) in DOSBox
# against the native headless machine.
if(NOT NASM_PROGRAM OR NOT DOSBOX_PROGRAM)
  return()
endif()

add_executable(bbsintro_dos_test tests/dos/bbsintro_dos_test.cpp)
target_link_libraries(bbsintro_dos_test PRIVATE intro board_block test_support GTest::gtest_main)
target_compile_definitions(bbsintro_dos_test PRIVATE
  BBSTEST_EXE="${DOS_BUILD_DIR}/BBSTEST.EXE" BBSINTRO_EXE="${DOS_BUILD_DIR}/BBSINTRO.EXE"
  KEYAT_COM="${DOS_BUILD_DIR}/KEYAT.COM" SCRDUMP_COM="${DOS_BUILD_DIR}/SCRDUMP.COM"
  INTRO_PROGRAM_BIN="${INTRO_PROGRAM_BIN}" INTRO_PICTURE_PCX="${INTRO_PICTURE_PCX}"
  # The tick (after KEYAT starts) of the Escape: the logo rests from about
  # tick 145 when DOSBox keeps up with every frame.
  DOS_ESCAPE_TICK=220
  # Conventional memory that KEYAT keeps for the run that finds no room.
  DOS_KEEP_KB=540
  # A board of its own made by bbsintro-make (maker.cmake).
  BBSINTRO_MAKE="$<TARGET_FILE:bbsintro-make>" MAKER_FIXTURES="${CMAKE_SOURCE_DIR}/tests/tools/fixtures/board"
  MAKER_TUNE_HSC="${CMAKE_BINARY_DIR}/generated/maker-tune.hsc")
add_dependencies(bbsintro_dos_test dos_programs intro_program_bin bbsintro-make maker_tune maker_picture bbsintro)
gtest_discover_tests(bbsintro_dos_test DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120)
