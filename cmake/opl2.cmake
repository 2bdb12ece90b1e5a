# The chip's stream renderer and the checks of the chip and the card
# (pc_opl2 itself is built in pc's fragment).
add_library(opl2_stream STATIC tools/oplstream.cpp)
target_link_libraries(opl2_stream PUBLIC pc_opl2)

add_executable(oplrender tools/oplrender.cpp)
target_link_libraries(oplrender PRIVATE opl2_stream tools_wav)
add_test(NAME oplrender_help COMMAND sh -c "$0 --help | grep -q '^usage: oplrender'" $<TARGET_FILE:oplrender>)
add_test(NAME oplrender_refuses_directory
         COMMAND sh -c "$0 . out.wav 2>&1 | grep -q 'is a directory' && ! $0 . out.wav 2>/dev/null && ! test -e out.wav"
                 $<TARGET_FILE:oplrender>)
# A bad line part way through leaves no half-rendered file behind.
add_test(NAME oplrender_bad_line_leaves_no_file
         COMMAND sh -c "printf 'w 20 01\\ns 100\\nw 2g 00\\n' > bad.txt && ! $0 bad.txt out.wav 2>err.txt && grep -q 'bad line 3' err.txt && ! test -e out.wav"
                 $<TARGET_FILE:oplrender>)

# The die-level renders and their streams, kept in the repository.
set(OPL2_REFERENCE_DIR "${CMAKE_SOURCE_DIR}/tests/pc/opl2-reference")
add_executable(opl2_test tests/pc/opl2_test.cpp tests/pc/opl2_compare.cpp)
target_link_libraries(opl2_test PRIVATE opl2_stream GTest::gtest_main)
target_compile_definitions(opl2_test PRIVATE OPL2_REFERENCE_DIR="${OPL2_REFERENCE_DIR}")
gtest_discover_tests(opl2_test DISCOVERY_TIMEOUT 60)

if(benchmark_FOUND)
  add_executable(opl2_bench bench/opl2_bench.cpp)
  target_link_libraries(opl2_bench PRIVATE opl2_stream benchmark::benchmark)
  target_compile_definitions(opl2_bench PRIVATE OPL2_REFERENCE_DIR="${OPL2_REFERENCE_DIR}")
endif()

# The fuzz target needs clang's libFuzzer: built when the compiler is clang.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(opl2_fuzz fuzz/opl2_fuzz.cpp pc/opl2.cpp)
  target_include_directories(opl2_fuzz PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(opl2_fuzz PRIVATE -fsanitize=fuzzer,address,undefined
                         -fno-sanitize-recover=undefined)
  target_link_options(opl2_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  add_test(NAME opl2_fuzz_bounded
           COMMAND opl2_fuzz -max_total_time=20 -max_len=4096 -rss_limit_mb=2048)
endif()

# The differential campaign against a die-level model of the chip (a developer's tool: it runs
# the die given on its command line; no test runs it).
add_executable(oplcampaign tools/oplcampaign.cpp)
target_link_libraries(oplcampaign PRIVATE opl2_stream)
