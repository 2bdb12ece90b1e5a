# tavro, the collection maker (collection/), and its tests. It runs on the
# emulated PC's DOS text files and terminal backend (pc's fragment).
add_library(collection STATIC collection/tavro.cpp collection/statusscreen.cpp)
target_link_libraries(collection PUBLIC pc pc_dosfile)

add_executable(tavro collection/tavro_main.cpp)
target_link_libraries(tavro PRIVATE collection pc_terminal)

add_executable(tavro_test tests/collection/tavro_test.cpp)
target_link_libraries(tavro_test PRIVATE collection test_support GTest::gtest_main)
gtest_discover_tests(tavro_test)

add_executable(tavro_e2e_test tests/collection/tavro_e2e_test.cpp)
target_link_libraries(tavro_e2e_test PRIVATE test_support GTest::gtest_main util)
target_compile_definitions(tavro_e2e_test PRIVATE TAVRO_BINARY="$<TARGET_FILE:tavro>"
  EXAMPLES_DIR="${CMAKE_SOURCE_DIR}/collection/examples")
add_dependencies(tavro_e2e_test tavro)
gtest_discover_tests(tavro_e2e_test)
