# libFuzzer targets for the DOS text files and the player kit, built when the
# compiler is clang (scripts/test.sh makes such a build). The code under test
# is compiled into each target, so that the fuzzer sees its coverage; each
# bounded run is a test.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(FUZZ_FLAGS -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
  set(FUZZ_MACHINE_SOURCES "$<TARGET_PROPERTY:pc,SOURCES>")

  add_executable(dosfile_fuzz fuzz/dosfile_fuzz.cpp pc/dosfile.cpp pc/hostfile.cpp ${FUZZ_MACHINE_SOURCES})
  add_executable(hsckit_fuzz fuzz/hsckit_fuzz.cpp intro/hsckit.cpp ${FUZZ_MACHINE_SOURCES})
  foreach(target dosfile_fuzz hsckit_fuzz)
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
    target_compile_options(${target} PRIVATE ${FUZZ_FLAGS})
    target_link_options(${target} PRIVATE ${FUZZ_FLAGS})
    target_link_libraries(${target} PRIVATE pc_opl2 ${CMAKE_DL_LIBS})
  endforeach()

  add_test(NAME dosfile_fuzz_bounded
           COMMAND dosfile_fuzz -max_total_time=20 -max_len=4096 -timeout=5 -rss_limit_mb=2048)
  # The intro's module starts the player's corpus.
  set(HSCKIT_FUZZ_CORPUS ${CMAKE_BINARY_DIR}/fuzz/hsckit-corpus)
  file(MAKE_DIRECTORY ${HSCKIT_FUZZ_CORPUS})
  file(COPY ${CMAKE_SOURCE_DIR}/intro/music/intro.hsc DESTINATION ${HSCKIT_FUZZ_CORPUS})
  add_test(NAME hsckit_fuzz_bounded
           COMMAND hsckit_fuzz -max_total_time=20 -max_len=20000 -timeout=5 -rss_limit_mb=2048 ${HSCKIT_FUZZ_CORPUS})
  set_tests_properties(dosfile_fuzz_bounded hsckit_fuzz_bounded PROPERTIES TIMEOUT 120)
endif()
