# The host tools' shared pieces: the streaming WAV writer, and the tests of
# every tool's command line (its usage, its refusals of bad input).
add_library(tools_wav STATIC tools/wavwriter.cpp)
target_include_directories(tools_wav PUBLIC ${CMAKE_SOURCE_DIR})

add_executable(tools_test tests/tools/wavwriter_test.cpp tests/tools/hsc2wav_test.cpp tests/tools/command_line_test.cpp)
target_link_libraries(tools_test PRIVATE tools_wav intro_music GTest::gtest_main)
target_compile_definitions(tools_test PRIVATE
  HSC2WAV="$<TARGET_FILE:hsc2wav>" HSCCOMPILE="$<TARGET_FILE:hsccompile>"
  MKPICTURE="$<TARGET_FILE:mkpicture>"
  BBSINTRO_RENDER="$<TARGET_FILE:bbsintro-render>" TEXTSCREEN_PNG="$<TARGET_FILE:textscreen-png>"
  OPLRENDER="$<TARGET_FILE:oplrender>"
  HSC_MODULE_FILE="${CMAKE_SOURCE_DIR}/intro/music/intro.hsc")
add_dependencies(tools_test hsc2wav hsccompile mkpicture bbsintro-render textscreen-png oplrender)
gtest_discover_tests(tools_test)
