# Pictures and videos of the programs: the PNG writer the tools share, the
# video export of bbsintro-render (FFmpeg's libraries) and its test, and
# textscreen-png (a text screen such as tavro's status screen as a picture).
find_package(PNG REQUIRED)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswresample libavutil)

add_library(tools_png STATIC tools/pngfile.cpp)
target_include_directories(tools_png PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(tools_png PUBLIC PNG::PNG)

add_library(video_export STATIC tools/videoexport.cpp)
target_link_libraries(video_export PUBLIC pc PRIVATE PkgConfig::FFMPEG)
# The colour conversion of every pixel lives on vectorising.
target_compile_options(video_export PRIVATE -O3)
target_link_libraries(bbsintro-render PRIVATE video_export tools_png)

add_executable(video_test tests/tools/video_test.cpp)
target_link_libraries(video_test PRIVATE pc test_support PkgConfig::FFMPEG PNG::PNG GTest::gtest_main util)
target_compile_definitions(video_test PRIVATE BBSINTRO_RENDER="$<TARGET_FILE:bbsintro-render>")
add_dependencies(video_test bbsintro-render)
gtest_discover_tests(video_test)

add_executable(textscreen-png tools/textscreen_png.cpp)
target_link_libraries(textscreen-png PRIVATE collection pc_psffont tools_png)
