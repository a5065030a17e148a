# Helpers every folder uses, so that libraries, tests, fuzz targets and
# benchmarks are declared the same way everywhere.

set(KESTRIN_WARNINGS -Wall -Wextra)
if(KESTRIN_WERROR)
  list(APPEND KESTRIN_WARNINGS -Werror)
endif()

find_package(GTest REQUIRED)
include(GoogleTest)
find_package(Threads REQUIRED)
if(KESTRIN_BENCH)
  find_package(benchmark REQUIRED)
endif()

# kestrin_library(<name> [SOURCES ...] [GLOB] [DEPS ...] [PRIVATE_DEPS ...])
# GLOB collects every .cpp below the calling folder, so that files can be
# added without touching the folder's CMakeLists.txt.
function(kestrin_library name)
  cmake_parse_arguments(ARG "GLOB" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  set(sources ${ARG_SOURCES})
  if(ARG_GLOB)
    file(GLOB_RECURSE globbed CONFIGURE_DEPENDS
      "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.c")
    list(APPEND sources ${globbed})
  endif()
  if(NOT sources)
    # Headers only, for now.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/generated")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/generated")
  target_compile_options(${name} PRIVATE ${KESTRIN_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# kestrin_test(<name> [SOURCES ...] [GLOB] LIBS ... [LABELS ...])
# One GoogleTest executable per library; each test case becomes a CTest test.
function(kestrin_test name)
  cmake_parse_arguments(ARG "GLOB" "" "SOURCES;LIBS;LABELS" ${ARGN})
  set(sources ${ARG_SOURCES})
  if(ARG_GLOB)
    file(GLOB_RECURSE globbed CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    list(APPEND sources ${globbed})
  endif()
  if(NOT sources)
    return()
  endif()
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  # Suites that run independent peer programs (files named *Peer*Test.cpp)
  # form an executable of their own, labelled "peer".
  set(peer_sources ${sources})
  list(FILTER peer_sources INCLUDE REGEX "Peers?[A-Za-z]*Test\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "Peers?[A-Za-z]*Test\\.cpp$")
  if(sources)
    kestrin_test_executable(${name} "${ARG_LABELS}" "${sources}" "${ARG_LIBS}")
  endif()
  if(peer_sources)
    kestrin_test_executable(${name}_peer "peer" "${peer_sources}" "${ARG_LIBS}")
  endif()
endfunction()

function(kestrin_test_executable name labels sources libs)
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE ${KESTRIN_WARNINGS})
  target_compile_definitions(${name} PRIVATE
    KESTRIN_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    KESTRIN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KESTRIN_BINARY_DIR="${CMAKE_BINARY_DIR}")
  target_link_libraries(${name} PRIVATE ${libs} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS "${labels}")
endfunction()

# kestrin_fuzz(<name> SOURCE <file> LIBS ... CORPUS <dir>)
# The target defines LLVMFuzzerTestOneInput. CTest replays the committed
# corpus through a small driver; with clang present a libFuzzer binary is
# built beside it for real fuzzing (never run by CTest).
function(kestrin_fuzz name)
  cmake_parse_arguments(ARG "" "SOURCE;CORPUS" "LIBS" ${ARGN})
  add_executable(${name}_replay ${ARG_SOURCE} "${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp")
  target_compile_options(${name}_replay PRIVATE ${KESTRIN_WARNINGS})
  target_link_libraries(${name}_replay PRIVATE ${ARG_LIBS})
  add_test(NAME fuzz_replay.${name}
    COMMAND ${name}_replay "${ARG_CORPUS}")
  set_tests_properties(fuzz_replay.${name} PROPERTIES LABELS "unit;fuzz")
  if(KESTRIN_LIBFUZZER)
    add_executable(${name}_fuzzer ${ARG_SOURCE})
    target_compile_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
    target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name}_fuzzer PRIVATE ${ARG_LIBS})
  endif()
endfunction()

# kestrin_bench(<name> SOURCES ... LIBS ...)
function(kestrin_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${KESTRIN_WARNINGS})
  target_compile_definitions(${name} PRIVATE
    KESTRIN_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    KESTRIN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
endfunction()

# Every <name>_fuzz.cpp in the calling folder becomes a fuzz target whose
# corpus lives in corpus/<name>/.
function(kestrin_fuzz_folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB fuzzers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_fuzz.cpp")
  foreach(f IN LISTS fuzzers)
    get_filename_component(stem "${f}" NAME_WE)
    string(REGEX REPLACE "_fuzz$" "" name "${stem}")
    kestrin_fuzz(${name} SOURCE "${f}" LIBS ${ARG_LIBS}
      CORPUS "${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name}")
  endforeach()
endfunction()

# Every <name>_bench.cpp in the calling folder becomes a benchmark program.
function(kestrin_bench_folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB benches CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_bench.cpp")
  foreach(f IN LISTS benches)
    get_filename_component(stem "${f}" NAME_WE)
    kestrin_bench(${stem} SOURCES "${f}" LIBS ${ARG_LIBS})
  endforeach()
endfunction()
