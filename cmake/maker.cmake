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
