# bbsintro-make: the maker of a board's own intro, and the built programs it
# starts from. The build ships them in maker/ beside the tool: bbsintro and
# BBSINTRO.EXE as linked (no picture behind them; the DOS fragment copies
# BBSINTRO.EXE there) and the build's picture.pcx. Installed, they are in
# share/bbsintro beside bin/.
set(MAKER_IMAGES_DIR ${CMAKE_BINARY_DIR}/maker)
file(MAKE_DIRECTORY ${MAKER_IMAGES_DIR})

add_library(board_file STATIC tools/boardfile.cpp tools/pngread.cpp)
target_link_libraries(board_file PUBLIC board_block picture_pcx pc_textscreen intro_music PNG::PNG)

add_executable(bbsintro-make tools/bbsintro_make.cpp)
target_link_libraries(bbsintro-make PRIVATE board_file)
add_dependencies(bbsintro-make bbsintro-render)

add_custom_command(OUTPUT ${MAKER_IMAGES_DIR}/picture.pcx
  COMMAND ${CMAKE_COMMAND} -E copy ${INTRO_PICTURE_PCX} ${MAKER_IMAGES_DIR}/picture.pcx
  DEPENDS ${INTRO_PICTURE_PCX} intro_picture
  VERBATIM)
add_custom_target(maker_picture ALL DEPENDS ${MAKER_IMAGES_DIR}/picture.pcx)

install(TARGETS bbsintro-make bbsintro-render RUNTIME DESTINATION bin)
install(FILES ${MAKER_IMAGES_DIR}/picture.pcx ${MAKER_IMAGES_DIR}/BBSINTRO.EXE DESTINATION share/bbsintro)
install(PROGRAMS ${MAKER_IMAGES_DIR}/bbsintro DESTINATION share/bbsintro)

# The maker's tests: the programs it makes against the build's, and its
# refusals. They need the DOS program among the built images.
find_program(MAKER_NASM nasm)
if(NOT MAKER_NASM)
  return()
endif()
set(MAKER_TUNE_HSC ${CMAKE_BINARY_DIR}/generated/maker-tune.hsc)
add_custom_command(OUTPUT ${MAKER_TUNE_HSC}
  COMMAND hsccompile ${CMAKE_SOURCE_DIR}/tests/tools/fixtures/board/tune.hsct ${MAKER_TUNE_HSC}
  DEPENDS hsccompile ${CMAKE_SOURCE_DIR}/tests/tools/fixtures/board/tune.hsct)
add_custom_target(maker_tune DEPENDS ${MAKER_TUNE_HSC})
add_executable(maker_test tests/tools/maker_test.cpp)
target_link_libraries(maker_test PRIVATE intro board_file tools_png test_support ZLIB::ZLIB GTest::gtest_main)
target_compile_definitions(maker_test PRIVATE
  BBSINTRO_MAKE="$<TARGET_FILE:bbsintro-make>" BBSINTRO_RENDER="$<TARGET_FILE:bbsintro-render>"
  BBSINTRO_NATIVE="$<TARGET_FILE:bbsintro>" BBSINTRO_DOS="${CMAKE_BINARY_DIR}/dos/BBSINTRO.EXE"
  MAKER_IMAGES="${MAKER_IMAGES_DIR}" SHIPPED_BOARD="${CMAKE_SOURCE_DIR}/intro/board.txt"
  MAKER_FIXTURES="${CMAKE_SOURCE_DIR}/tests/tools/fixtures/board" MAKER_TUNE_HSC="${MAKER_TUNE_HSC}"
  INTRO_PICTURE_PCX="${INTRO_PICTURE_PCX}")
add_dependencies(maker_test bbsintro-make bbsintro-render bbsintro dos_programs maker_picture maker_tune)
gtest_discover_tests(maker_test PROPERTIES TIMEOUT 120)
