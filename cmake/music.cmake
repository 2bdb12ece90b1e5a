# The intro's music: the FM player kit, the embedded module, the tune's
# compiler and listening tool, their tests and benchmark.
set(HSC_MODULE_SOURCE ${CMAKE_SOURCE_DIR}/intro/music/intro.hsct)
set(HSC_MODULE_FILE ${CMAKE_SOURCE_DIR}/intro/music/intro.hsc)
set(HSC_MODULE_CPP ${CMAKE_BINARY_DIR}/generated/hscmodule.cpp)
add_custom_command(OUTPUT ${HSC_MODULE_CPP}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${HSC_MODULE_FILE} -DOUTPUT=${HSC_MODULE_CPP}
          -DSYMBOL=HscModule -DHEADER=intro/hscmodule.h -P ${CMAKE_SOURCE_DIR}/cmake/scripts/embed.cmake
  DEPENDS ${HSC_MODULE_FILE} ${CMAKE_SOURCE_DIR}/cmake/scripts/embed.cmake)
add_library(intro_music STATIC intro/hsckit.cpp ${HSC_MODULE_CPP})
target_link_libraries(intro_music PUBLIC pc)

# Host tools: the tune's compiler (hsccompile SOURCE.hsct OUT.hsc) and a
# module player that writes a WAV and a register log (hsc2wav).
add_executable(hsccompile tools/hsccompile.cpp)
add_executable(hsc2wav tools/hsc2wav.cpp)
target_link_libraries(hsc2wav PRIVATE intro_music tools_wav)

# Rebuilds intro/music/intro.hsc from its source (commit both).
add_custom_target(hsc_module
  COMMAND hsccompile ${HSC_MODULE_SOURCE} ${HSC_MODULE_FILE}
  DEPENDS ${HSC_MODULE_SOURCE}
  COMMENT "Compiling intro/music/intro.hsct into intro/music/intro.hsc")

add_executable(hsckit_test tests/intro/hsckit_test.cpp tests/intro/module_test.cpp)
target_link_libraries(hsckit_test PRIVATE intro_music GTest::gtest_main)
gtest_discover_tests(hsckit_test)

# The committed module is what its source compiles to, byte for byte.
add_test(NAME hsc_module_matches_source
  COMMAND sh -c "\"$1\" \"$2\" \"$3\" && cmp \"$3\" \"$4\"" sh
          $<TARGET_FILE:hsccompile> ${HSC_MODULE_SOURCE} ${CMAKE_BINARY_DIR}/generated/intro-recompiled.hsc
          ${HSC_MODULE_FILE})

if(benchmark_FOUND)
  add_executable(hsckit_bench bench/hsckit_bench.cpp)
  target_link_libraries(hsckit_bench PRIVATE intro_music benchmark::benchmark)
endif()

# The tune compiler refuses order lists that would send the player outside the module.
foreach(case "order-unknown-pattern:names pattern 3, which the module does not have"
             "order-bad-jump:jumps to position 5, which holds no pattern"
             "order-marker-first:position 0 must hold a pattern")
  string(REPLACE ":" ";" parts "${case}")
  list(GET parts 0 bad)
  list(GET parts 1 message)
  add_test(NAME hsccompile_refuses_${bad}
    COMMAND hsccompile ${CMAKE_SOURCE_DIR}/tests/intro/fixtures/${bad}.hsct ${CMAKE_BINARY_DIR}/refused.hsc)
  set_tests_properties(hsccompile_refuses_${bad} PROPERTIES PASS_REGULAR_EXPRESSION "${message}")
endforeach()
