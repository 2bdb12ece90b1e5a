# collection-png: a tavro collection as pictures, each entry drawn by Debian's
# libansilove, and a contact sheet drawn with our own font. The splitter is a
# library of its own (collection_entries), so that its fuzz target and tests
# need no library of anyone else's.
add_library(collection_entries STATIC collection/entries.cpp)
target_include_directories(collection_entries PUBLIC ${CMAKE_SOURCE_DIR})

find_path(ANSILOVE_INCLUDE_DIR ansilove.h)
find_library(ANSILOVE_LIBRARY ansilove)
if(ANSILOVE_INCLUDE_DIR AND ANSILOVE_LIBRARY)
  add_executable(collection-png tools/collection_png.cpp tools/partialfile.cpp)
  target_include_directories(collection-png PRIVATE ${ANSILOVE_INCLUDE_DIR})
  target_link_libraries(collection-png PRIVATE collection_entries pc pc_psffont tools_png ${ANSILOVE_LIBRARY})

  # Its pictures are held against those of Debian's ansilove command.
  find_program(ANSILOVE_COMMAND ansilove)
  if(NOT ANSILOVE_COMMAND)
    set(ANSILOVE_COMMAND "")
  endif()
  add_executable(collection_png_test tests/tools/collection_png_test.cpp)
  target_link_libraries(collection_png_test PRIVATE pc_psffont test_support PNG::PNG GTest::gtest_main)
  target_compile_definitions(collection_png_test PRIVATE
    COLLECTION_PNG="$<TARGET_FILE:collection-png>" TAVRO_BINARY="$<TARGET_FILE:tavro>"
    ANSILOVE_COMMAND="${ANSILOVE_COMMAND}" EXAMPLES_DIR="${CMAKE_SOURCE_DIR}/collection/examples")
  add_dependencies(collection_png_test collection-png tavro)
  gtest_discover_tests(collection_png_test)
else()
  message(STATUS "libansilove not found: collection-png is not built (Debian: apt install libansilove-dev)")
endif()

# The splitter's fuzz target (a clang build): the example logos start its
# corpus, and the block end is in its dictionary.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(entries_fuzz fuzz/entries_fuzz.cpp collection/entries.cpp)
  target_include_directories(entries_fuzz PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(entries_fuzz PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
  target_link_options(entries_fuzz PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
  set(ENTRIES_FUZZ_CORPUS ${CMAKE_BINARY_DIR}/fuzz/entries-corpus)
  file(MAKE_DIRECTORY ${ENTRIES_FUZZ_CORPUS})
  file(GLOB EXAMPLE_LOGOS ${CMAKE_SOURCE_DIR}/collection/examples/*.ANS)
  file(COPY ${EXAMPLE_LOGOS} DESTINATION ${ENTRIES_FUZZ_CORPUS})
  add_test(NAME entries_fuzz_bounded
           COMMAND entries_fuzz -max_total_time=20 -max_len=4096 -timeout=5 -rss_limit_mb=2048
                   -dict=${CMAKE_SOURCE_DIR}/fuzz/entries.dict ${ENTRIES_FUZZ_CORPUS})
  set_tests_properties(entries_fuzz_bounded PROPERTIES TIMEOUT 120)
endif()

add_executable(entries_test tests/collection/entries_test.cpp)
target_link_libraries(entries_test PRIVATE collection_entries GTest::gtest_main)
gtest_discover_tests(entries_test)
