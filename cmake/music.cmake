# The intro's music: the FM player kit and the embedded module.
set(HSC_MODULE_FILE ${CMAKE_SOURCE_DIR}/intro/music/intro.hsc)
set(HSC_MODULE_CPP ${CMAKE_BINARY_DIR}/generated/hscmodule.cpp)
add_custom_command(OUTPUT ${HSC_MODULE_CPP}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${HSC_MODULE_FILE} -DOUTPUT=${HSC_MODULE_CPP}
          -DSYMBOL=HscModule -DHEADER=intro/hscmodule.h -P ${CMAKE_SOURCE_DIR}/cmake/scripts/embed.cmake
  DEPENDS ${HSC_MODULE_FILE} ${CMAKE_SOURCE_DIR}/cmake/scripts/embed.cmake)
add_library(intro_music STATIC intro/hsckit.cpp ${HSC_MODULE_CPP})
target_link_libraries(intro_music PUBLIC pc)
