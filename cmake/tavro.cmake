# tavro, the collection maker, and the pieces of the emulated PC it stands on:
# DOS text files, the code page 437 table and the terminal backend.
add_library(pc_textscreen STATIC pc/textscreen.cpp)
target_include_directories(pc_textscreen PUBLIC ${CMAKE_SOURCE_DIR})

add_library(pc_dosfile STATIC pc/dosfile.cpp)
target_link_libraries(pc_dosfile PUBLIC pc)

add_library(pc_terminal STATIC pc/terminal/terminal.cpp)
target_link_libraries(pc_terminal PUBLIC pc pc_textscreen)

add_library(collection STATIC collection/tavro.cpp collection/statusscreen.cpp)
target_link_libraries(collection PUBLIC pc pc_dosfile)

add_executable(tavro collection/tavro_main.cpp)
target_link_libraries(tavro PRIVATE collection pc_terminal)

add_executable(pc_dosfile_test tests/pc/dosfile_test.cpp tests/pc/textscreen_test.cpp)
target_link_libraries(pc_dosfile_test PRIVATE pc_dosfile pc_textscreen GTest::gtest_main)
gtest_discover_tests(pc_dosfile_test)

add_executable(tavro_test tests/collection/tavro_test.cpp)
target_link_libraries(tavro_test PRIVATE collection GTest::gtest_main)
gtest_discover_tests(tavro_test)

add_executable(tavro_e2e_test tests/collection/tavro_e2e_test.cpp)
target_link_libraries(tavro_e2e_test PRIVATE GTest::gtest_main util)
target_compile_definitions(tavro_e2e_test PRIVATE TAVRO_BINARY="$<TARGET_FILE:tavro>")
add_dependencies(tavro_e2e_test tavro)
gtest_discover_tests(tavro_e2e_test)

add_executable(pc_terminal_test tests/pc/terminal_test.cpp)
target_link_libraries(pc_terminal_test PRIVATE pc_terminal GTest::gtest_main)
gtest_discover_tests(pc_terminal_test)
