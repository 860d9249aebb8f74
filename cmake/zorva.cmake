# Small helpers shared by every folder's CMakeLists.txt.

function(zorva_add_subdirectories root)
  file(GLOB children LIST_DIRECTORIES true "${CMAKE_SOURCE_DIR}/${root}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY "${child}" AND EXISTS "${child}/CMakeLists.txt")
      add_subdirectory("${child}")
    endif()
  endforeach()
endfunction()

# zorva_test(<name> SOURCES ... LIBS ...): one GoogleTest program registered with CTest as one test.
# Tests run from the folder of their fixtures, tests/fixtures.
function(zorva_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(test_${name} ${T_SOURCES})
  target_link_libraries(test_${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(test_${name} PRIVATE ZORVA_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures")
  add_test(NAME ${name} COMMAND test_${name})
endfunction()

# zorva_fuzzer(<name> SOURCES ... LIBS ...): one libFuzzer target, fuzz_<name>.
function(zorva_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(fuzz_${name} ${F_SOURCES})
  target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# zorva_benchmark(<name> SOURCES ... LIBS ...): one Google Benchmark program, bench_<name>.
function(zorva_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(bench_${name} ${B_SOURCES})
  target_link_libraries(bench_${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  # The photos bench/corpus/make_corpus.sh makes in the build folder, unless ZORVA_PHOTOS names others.
  target_compile_definitions(bench_${name} PRIVATE ZORVA_PHOTOS="${CMAKE_BINARY_DIR}/bench-photos")
endfunction()
