# pc: the emulated PC both programs run on, and its headless backend.
add_library(pc STATIC
  pc/console.cpp
  pc/doserror.cpp
  pc/frame.cpp
  pc/machine.cpp
  pc/run.cpp
  pc/vga.cpp
  pc/headless/headless.cpp)
target_include_directories(pc PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(pc PUBLIC pc_opl2 ${CMAKE_DL_LIBS})

add_executable(pc_test
  tests/pc/machine_test.cpp
  tests/pc/console_test.cpp
  tests/pc/frame_test.cpp)
target_link_libraries(pc_test PRIVATE pc GTest::gtest_main)
gtest_discover_tests(pc_test)
