# The real-DOS programs, built by scripts/build-dos.sh (g++ -m16, nasm, ld
# with our linker script) into build/dos, and their tests in DOSBox. The
# native build does not depend on them; without nasm or DOSBox they are
# left out with a note.
find_program(NASM_PROGRAM nasm)
find_program(DOSBOX_PROGRAM dosbox)
if(NOT NASM_PROGRAM)
  message(STATUS "nasm not found: the DOS programs are not built")
  return()
endif()

set(DOS_BUILD_DIR ${CMAKE_BINARY_DIR}/dos)
# The script builds only what changed, so it runs on every build.
# The intro's picture, from the art fragment, goes behind BBSINTRO.EXE.
add_custom_target(dos_programs ALL
  COMMAND ${CMAKE_COMMAND} -E env INTRO_PICTURE=${INTRO_PICTURE_PCX} ${CMAKE_SOURCE_DIR}/scripts/build-dos.sh ${DOS_BUILD_DIR}
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  COMMENT "DOS programs"
  VERBATIM)
add_dependencies(dos_programs intro_picture)
# BBSINTRO.EXE as linked, before its picture, for bbsintro-make (maker.cmake).
add_custom_command(TARGET dos_programs POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/maker
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${DOS_BUILD_DIR}/BBSINTRO.IMG ${CMAKE_BINARY_DIR}/maker/BBSINTRO.EXE
  VERBATIM)

if(NOT DOSBOX_PROGRAM)
  message(STATUS "dosbox not found: the DOS programs are not tested")
  return()
endif()

add_test(NAME dos_smoke COMMAND ${CMAKE_SOURCE_DIR}/tests/dos/smoke_test.sh ${DOS_BUILD_DIR})

# TAVRO.EXE (its test build TAVROT.EXE) against the native tavro over a table
# of cases: output files, exit status and the text screen at the end.
add_executable(tavro_native tests/dos/tavro_native.cpp)
target_link_libraries(tavro_native PRIVATE collection)
add_test(NAME dos_tavro
  COMMAND ${CMAKE_SOURCE_DIR}/tests/dos/tavro_test.sh ${DOS_BUILD_DIR} $<TARGET_FILE:tavro_native>)
