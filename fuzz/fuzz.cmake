# The fuzz targets (WIREREV_FUZZ=ON, clang++ only; the fuzz preset sets it up): libFuzzer with
# AddressSanitizer and UndefinedBehaviorSanitizer, and a short smoke run of each as a test.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "WIREREV_FUZZ needs clang++ (libFuzzer): configure with the fuzz preset")
endif()

# clang's -Wconversion takes in -Wsign-conversion, which the g++ builds do not check.
target_compile_options(wirerev_warnings INTERFACE -Wno-sign-conversion)

add_library(wirerev_fuzz_host STATIC ${CMAKE_SOURCE_DIR}/fuzz/fuzz_host.cpp)
target_link_libraries(wirerev_fuzz_host PUBLIC wirerev_core)
target_compile_definitions(wirerev_fuzz_host PRIVATE WIREREV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(wirerev_fuzz_host wirerev_messages)

set(WIREREV_FUZZ_SECONDS 8 CACHE STRING "Seconds of each fuzz target's smoke run")
# target, seed folders, dictionary
set(WIREREV_FUZZ_TARGETS
    "fuzz_post_compile|examples/posts|post.dict"
    "fuzz_nc_run|examples/nc|nc.dict"
    "fuzz_post_run|examples/posts|post.dict"
    "fuzz_nci_plot|tests/e2e/expected,tests/dxf|nci.dict")
enable_testing()
foreach(entry IN LISTS WIREREV_FUZZ_TARGETS)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 target)
  list(GET fields 1 seeds)
  list(GET fields 2 dict)
  add_executable(${target} ${CMAKE_SOURCE_DIR}/fuzz/${target}.cpp)
  target_link_libraries(${target} PRIVATE wirerev_fuzz_host wirerev_warnings)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  string(REPLACE "," ";" seeds "${seeds}")
  list(TRANSFORM seeds PREPEND ${CMAKE_SOURCE_DIR}/)
  # New inputs go to the first folder, the build's own; the seeds are only read.
  set(corpus ${CMAKE_BINARY_DIR}/fuzz/corpus/${target})
  file(MAKE_DIRECTORY ${corpus})
  add_test(NAME Fuzz.${target}
           COMMAND ${target} -max_total_time=${WIREREV_FUZZ_SECONDS} -timeout=20
                   -rss_limit_mb=2048 -dict=${CMAKE_SOURCE_DIR}/fuzz/${dict}
                   -artifact_prefix=${CMAKE_BINARY_DIR}/fuzz/ ${corpus} ${seeds}
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(Fuzz.${target} PROPERTIES TIMEOUT 120)
endforeach()
