# The intro's picture: the host tool that builds it from the sources in
# intro/art/, the picture itself and its test.
find_package(PNG REQUIRED)

add_library(picture_pcx STATIC tools/pcx.cpp tools/artpicture.cpp)
target_include_directories(picture_pcx PUBLIC ${CMAKE_SOURCE_DIR}/tools ${CMAKE_SOURCE_DIR})

add_executable(mkpicture tools/mkpicture.cpp)
target_link_libraries(mkpicture PRIVATE picture_pcx PNG::PNG)
target_include_directories(mkpicture PRIVATE ${CMAKE_SOURCE_DIR})

set(INTRO_PICTURE_PCX ${CMAKE_BINARY_DIR}/intro/picture.pcx)
set(INTRO_PICTURE_PNG ${CMAKE_BINARY_DIR}/intro/picture.png)
file(GLOB INTRO_ART_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/intro/art/*)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/intro)
add_custom_command(
  OUTPUT ${INTRO_PICTURE_PCX}
  BYPRODUCTS ${INTRO_PICTURE_PNG}
  COMMAND mkpicture ${CMAKE_SOURCE_DIR}/intro/art ${INTRO_PICTURE_PCX} --png ${INTRO_PICTURE_PNG}
  DEPENDS mkpicture ${INTRO_ART_SOURCES}
  COMMENT "Building the intro's picture from intro/art"
  VERBATIM)
add_custom_target(intro_picture ALL DEPENDS ${INTRO_PICTURE_PCX})

add_executable(picture_test tests/tools/picture_test.cpp)
target_link_libraries(picture_test PRIVATE picture_pcx GTest::gtest_main)
target_include_directories(picture_test PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(picture_test PRIVATE INTRO_PICTURE_PCX="${INTRO_PICTURE_PCX}"
  INTRO_ART_DIR="${CMAKE_SOURCE_DIR}/intro/art" MKPICTURE="$<TARGET_FILE:mkpicture>")
add_dependencies(picture_test intro_picture)
gtest_discover_tests(picture_test)
