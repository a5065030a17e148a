# Helpers every folder uses, so that libraries, tests, fuzz targets and
# benchmarks are declared the same way everywhere.

set(KESTRIN_WARNINGS -Wall -Wextra)
if(KESTRIN_WERROR)
  list(APPEND KESTRIN_WARNINGS -Werror)
endif()
# The sources of tests, fuzz replays and benchmarks. At -O3 gcc 12 inlines
# the standard library's string and vector code into them far enough to
# warn falsely inside it (overlapping, out-of-bounds or overreading copies in
# "S" + std::to_string(n) and in appending to a short vector); gcc 13 no
# longer does. Those warnings stay on for the libraries and programs,
# and for the tests in every other configuration.
set(KESTRIN_TEST_WARNINGS ${KESTRIN_WARNINGS})
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND KESTRIN_TEST_WARNINGS $<$<CONFIG:Release>:-Wno-restrict$<SEMICOLON>-Wno-array-bounds$<SEMICOLON>-Wno-stringop-overread>)
endif()

find_package(GTest REQUIRED)
include(GoogleTest)
find_package(Threads REQUIRED)
if(KESTRIN_BENCH)
  find_package(benchmark REQUIRED)
endif()

# Build cost. CI builds the tree from nothing on two cores, so every line
# should be compiled once and cheaply: libraries declared UNITY compile in
# batches of a few files, which parse their shared headers once per batch;
# so do the sources of each test program (about a third of the time they take
# one by one), which also share one precompiled header of the test framework
# (and of OpenCV where they link it); the sanitizer build compiles test sources
# without optimisation (KESTRIN_SANITIZE_TEST_OPT); and lld links when present.
set(KESTRIN_UNITY ON CACHE STRING
  "Unity builds: ON (libraries declared UNITY), OFF (none), ALL (every library not declared NO_UNITY)")
set_property(CACHE KESTRIN_UNITY PROPERTY STRINGS ON OFF ALL)
set(KESTRIN_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity batch")
# Test files that include Xlib share batches only among themselves (its
# macros would break the files after it); those listed in
# cmake/TestUnitySkip.cmake compile alone.
option(KESTRIN_TEST_UNITY "Compile test programs in unity batches" ON)
# Twice the libraries' batch: a test batch's time goes mostly into
# instantiating the test framework's templates, which its files share, where a
# library batch's goes into code generation, which they do not (16 files a
# batch: a fifth less than 8 for tests, nothing for libraries).
set(KESTRIN_TEST_UNITY_BATCH_SIZE 16 CACHE STRING "Test sources per unity batch")
# Each suite of a test program runs in one process, its tests still reported
# one by one (cmake/gtest-shared-run): most tests take less time than a
# sanitized program takes to start.
option(KESTRIN_TEST_SHARED "Run the tests of a GoogleTest suite in one process" ON)
include(${CMAKE_CURRENT_LIST_DIR}/TestUnitySkip.cmake)
# A build that only checks the test sources for warnings (CI's gcc build:
# its optimiser's warnings are the libraries' concern, the test sources'
# are the compiler's own) compiles each test program's sources without
# code generation (cmake/check-only-compile), links no test program and
# registers no test.
# CI's gcc build goes further (KESTRIN_CHECK_ONLY): every source, libraries
# and programs too, is checked that way, and only the generators the build
# runs are compiled and linked (kestrin_build_tool); the optimiser's
# warnings are then left to a local scripts/test.
option(KESTRIN_CHECK_ONLY "Compile every source for warnings only, without code; link only the build's own generators" OFF)
if(KESTRIN_CHECK_ONLY)
  set(KESTRIN_TEST_CHECK_ONLY ON)
  set(KESTRIN_BENCH_CHECK_ONLY ON)
endif()
option(KESTRIN_TEST_CHECK_ONLY "Compile the test programs' sources for warnings only, without objects or programs" OFF)
if(KESTRIN_TEST_CHECK_ONLY)
  # Such a build runs no test: the folders' own test declarations, which
  # name programs it does not link, declare nothing there.
  function(add_test)
  endfunction()
  function(set_tests_properties)
  endfunction()
endif()
# Only where tests compile without optimisation: at -O2 gcc 12 warns falsely
# on some test code once the headers come precompiled.
if(KESTRIN_SANITIZE OR KESTRIN_TEST_CHECK_ONLY)
  set(_kestrin_test_pch_default ON)
else()
  set(_kestrin_test_pch_default OFF)
endif()
set(KESTRIN_TEST_PCH ${_kestrin_test_pch_default} CACHE BOOL "Share precompiled GoogleTest (and OpenCV) headers between the test programs")

set(KESTRIN_TEST_OPT "")
if(KESTRIN_SANITIZE)
  separate_arguments(KESTRIN_TEST_OPT UNIX_COMMAND "${KESTRIN_SANITIZE_TEST_OPT}")
  if(NOT KESTRIN_SANITIZE_LINE_TABLES)
    list(APPEND KESTRIN_TEST_OPT -g0)
  endif()
endif()
# So do the sanitizer build's libraries whose tests and programs spend
# little processor time in them: at -O0 a batch compiles in less than half
# the time. Only the core qualifies: the sanitizer's checks at -O0 made the
# tests of the platform, the windows and widgets, XMP and the application's
# libraries two to four times as slow, more than their compiling saves, and
# left the X11 scenarios' waits too short.
set(KESTRIN_SANITIZE_COLD_LIBRARIES kestrin_framework_core
  CACHE STRING "Libraries the sanitizer build compiles without optimisation (KESTRIN_SANITIZE_TEST_OPT)")
# And the other way: test programs whose own code, not the libraries', takes
# most of their time compile as the libraries do (KESTRIN_SANITIZE_OPT),
# still instrumented. The peer suite of the raw formats writes every maker
# camera's fixture at full frame with the test sources' encoders and compares
# the frames sample by sample: at -O0 that was most of its processor time.
set(KESTRIN_SANITIZE_HOT_TESTS kestrin_raw_formats_tests_peer
  CACHE STRING "Test programs the sanitizer build compiles with the libraries' optimisation (KESTRIN_SANITIZE_OPT)")
# CI compiles the benchmarks to keep them building but never runs them: there
# they take -O0 (a third less compile time); a build that times them leaves
# this empty.
set(KESTRIN_BENCH_OPT "" CACHE STRING "Extra compile flags of the benchmarks' own sources")
separate_arguments(_kestrin_bench_opt UNIX_COMMAND "${KESTRIN_BENCH_OPT}")
# Cheaper still, CI's gcc build checks their sources for warnings only, as
# KESTRIN_TEST_CHECK_ONLY checks the tests' (cmake/check-only-compile): each
# benchmark is then an object library of no code, and nothing links.
option(KESTRIN_BENCH_CHECK_ONLY "Compile the benchmarks' sources for warnings only, without objects or programs" OFF)

set(KESTRIN_LINKER "" CACHE STRING "Linker passed as -fuse-ld= (empty: lld when it works, else the compiler's default)")
if(NOT KESTRIN_LINKER)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=lld" KESTRIN_HAVE_LLD)
  if(KESTRIN_HAVE_LLD)
    set(KESTRIN_LINKER lld CACHE STRING "Linker passed as -fuse-ld= (default: the compiler's own)" FORCE)
  else()
    set(KESTRIN_LINKER default CACHE STRING "Linker passed as -fuse-ld= (default: the compiler's own)" FORCE)
  endif()
endif()
if(NOT KESTRIN_LINKER STREQUAL "default")
  add_link_options(-fuse-ld=${KESTRIN_LINKER})
endif()

# Release programs keep only the code their road reaches, and load only the
# shared libraries that code calls: every program links the same static
# libraries, whose unity batches would otherwise bring the display backend,
# fonts and the rest into a command that never opens a window, and the
# process start would map and relocate them all.
option(KESTRIN_PRUNE_RELEASE "Release builds drop unreached code and unneeded shared libraries at link time" ON)
if(KESTRIN_PRUNE_RELEASE)
  add_compile_options($<$<CONFIG:Release>:-ffunction-sections$<SEMICOLON>-fdata-sections>)
  add_link_options($<$<CONFIG:Release>:LINKER:--gc-sections$<COMMA>--as-needed>)
endif()

# kestrin_library(<name> [SOURCES ...] [GLOB] [DEPS ...] [PRIVATE_DEPS ...]
#                  [UNITY | NO_UNITY] [UNITY_SKIP <file> ...])
# GLOB collects every .cpp below the calling folder, so that files can be
# added without touching the folder's CMakeLists.txt.
# UNITY compiles the library in unity batches; declare it once the folder is
# known to build that way (-DKESTRIN_UNITY=ALL tries every folder). In a batch
# the files share one translation unit: helpers of the same name in anonymous
# namespaces or static functions of two files clash, and so do file-local
# macros and using-directives. Such a file is listed in UNITY_SKIP (it keeps a
# translation unit of its own), or the folder drops UNITY.
function(kestrin_library name)
  cmake_parse_arguments(ARG "GLOB;UNITY;NO_UNITY" "" "SOURCES;DEPS;PRIVATE_DEPS;UNITY_SKIP" ${ARGN})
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
  if(KESTRIN_SANITIZE AND name IN_LIST KESTRIN_SANITIZE_COLD_LIBRARIES)
    target_compile_options(${name} PRIVATE ${KESTRIN_TEST_OPT})
  endif()
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  set(unity "")
  if(ARG_UNITY)
    set(unity ON)
  endif()
  if(ARG_NO_UNITY)
    set(unity OFF)
  endif()
  kestrin_unity(${name} ${unity} SKIP ${ARG_UNITY_SKIP})
endfunction()

# kestrin_unity(<target> [ON|OFF] [SKIP <file> ...])
# Unity batches for any target of the calling folder, by the rules of
# kestrin_library's UNITY / NO_UNITY (ON asks for it, OFF refuses it even
# under KESTRIN_UNITY=ALL).
function(kestrin_unity target)
  cmake_parse_arguments(ARG "" "" "SKIP" ${ARGN})
  set(want "${ARG_UNPARSED_ARGUMENTS}")
  set(unity OFF)
  if(KESTRIN_UNITY STREQUAL "ALL")
    if(NOT want STREQUAL "OFF" AND NOT want STREQUAL "FALSE")
      set(unity ON)
    endif()
  elseif(KESTRIN_UNITY AND (want STREQUAL "ON" OR want STREQUAL "TRUE"))
    set(unity ON)
  endif()
  if(ARG_SKIP)
    set_source_files_properties(${ARG_SKIP} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  if(unity)
    set_target_properties(${target} PROPERTIES
      UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KESTRIN_UNITY_BATCH_SIZE})
  endif()
endfunction()

# kestrin_test(<name> [SOURCES ...] [GLOB] LIBS ... [LABELS ...] [PCH <header> ...])
# One GoogleTest executable per library; each test case becomes a CTest test.
# The test framework's headers (and OpenCV's, when LIBS name OpenCV) come
# precompiled and shared by all test programs; PCH adds headers of the
# program's own (it then builds a precompiled header of its own).
function(kestrin_test name)
  cmake_parse_arguments(ARG "GLOB" "" "SOURCES;LIBS;LABELS;PCH" ${ARGN})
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
    _kestrin_test_pch(${name} "${ARG_LIBS}" "${ARG_PCH}")
  endif()
  if(peer_sources)
    kestrin_test_executable(${name}_peer "peer" "${peer_sources}" "${ARG_LIBS}")
    _kestrin_test_pch(${name}_peer "${ARG_LIBS}" "${ARG_PCH}")
  endif()
endfunction()

set(KESTRIN_TEST_PCH_HEADERS
  <gtest/gtest.h> <gmock/gmock.h>
  <algorithm> <cmath> <cstdint> <cstring> <filesystem> <fstream> <functional>
  <map> <memory> <sstream> <string> <vector>)
set(KESTRIN_TEST_PCH_OPENCV_HEADERS
  <opencv2/core.hpp> <opencv2/imgproc.hpp> <opencv2/imgcodecs.hpp> <opencv2/calib3d.hpp>)

# The compile settings every test source gets; a shared precompiled header is
# only used by programs compiled exactly as it was.
function(_kestrin_test_compile_settings name)
  if(KESTRIN_SANITIZE AND name IN_LIST KESTRIN_SANITIZE_HOT_TESTS)
    target_compile_options(${name} PRIVATE ${KESTRIN_TEST_WARNINGS})
  else()
    target_compile_options(${name} PRIVATE ${KESTRIN_TEST_WARNINGS} ${KESTRIN_TEST_OPT})
  endif()
  if(KESTRIN_TEST_CHECK_ONLY)
    # Once the folder has declared what the program links.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _kestrin_check_only [[${name}]])")
  endif()
  target_compile_definitions(${name} PRIVATE
    KESTRIN_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    KESTRIN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KESTRIN_BINARY_DIR="${CMAKE_BINARY_DIR}")
endfunction()

# A check-only build compiles a test program's sources without code when
# nothing else needs its objects: object libraries, and programs whose main
# is the test framework's (they link, and are never run).
function(_kestrin_check_only name)
  get_target_property(type ${name} TYPE)
  get_target_property(libs ${name} LINK_LIBRARIES)
  if(type STREQUAL "OBJECT_LIBRARY" OR "GTest::gtest_main" IN_LIST libs)
    set_target_properties(${name} PROPERTIES CXX_COMPILER_LAUNCHER "${CMAKE_SOURCE_DIR}/cmake/check-only-compile")
  endif()
endfunction()

function(_kestrin_test_pch name libs extra)
  if(NOT KESTRIN_TEST_PCH)
    return()
  endif()
  set(headers ${KESTRIN_TEST_PCH_HEADERS})
  set(shared kestrin_test_pch)
  if(libs MATCHES "(^|;)opencv_")
    list(APPEND headers ${KESTRIN_TEST_PCH_OPENCV_HEADERS})
    set(shared kestrin_test_pch_opencv)
  endif()
  # A program compiled otherwise than the shared header was has its own.
  if(extra OR (KESTRIN_SANITIZE AND name IN_LIST KESTRIN_SANITIZE_HOT_TESTS))
    target_precompile_headers(${name} PRIVATE ${headers} ${extra})
    return()
  endif()
  # The first program that needs a shared header declares the target that
  # makes it, with the settings every test source gets; the others reuse it
  # (one header instead of one a program: about 10 s each).
  if(NOT TARGET ${shared})
    set(stub "${CMAKE_BINARY_DIR}/generated/${shared}.cpp")
    if(NOT EXISTS "${stub}")
      file(WRITE "${stub}" "// Carries the shared precompiled header of the test programs.\n")
    endif()
    add_library(${shared} OBJECT "${stub}")
    _kestrin_test_compile_settings(${shared})
    target_link_libraries(${shared} PRIVATE GTest::gtest GTest::gmock)
    if(shared STREQUAL "kestrin_test_pch_opencv")
      set(opencv ${libs})
      list(FILTER opencv INCLUDE REGEX "^opencv_")
      target_link_libraries(${shared} PRIVATE ${opencv})
    endif()
    target_precompile_headers(${shared} PRIVATE ${headers})
  endif()
  target_precompile_headers(${name} REUSE_FROM ${shared})
endfunction()

# Whether a source includes Xlib (directly or through the project's X11
# headers), whose macros (Status, Bool, None, ...) would break an ordinary
# file after it in a unity batch.
function(_kestrin_includes_xlib source out)
  file(STRINGS "${source}" found REGEX "#include [<\"](X11/|tests/x11/|platform/x11/)")
  if(found)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# _kestrin_test_unity(<target> <sources>)
# Puts a test program's sources in unity batches of
# KESTRIN_TEST_UNITY_BATCH_SIZE, in their order. Each file keeps its
# file-local names and using-directives in a namespace named after it, so
# that they meet no other file's. A file that includes Xlib shares batches
# only with others that do: Xlib's macros (Status, Bool, None, ...) would
# break an ordinary file after it.
function(_kestrin_test_unity name sources)
  if(NOT KESTRIN_TEST_UNITY)
    return()
  endif()
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  set(plain 0)
  set(x11 0)
  foreach(source IN LISTS sources)
    get_filename_component(abs "${source}" ABSOLUTE)
    file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}/tests" "${abs}")
    if(rel IN_LIST KESTRIN_TEST_UNITY_SKIP)
      continue()
    endif()
    _kestrin_includes_xlib("${abs}" xlib)
    if(xlib)
      set(kind x11)
    else()
      set(kind plain)
    endif()
    math(EXPR batch "${${kind}} / ${KESTRIN_TEST_UNITY_BATCH_SIZE}")
    math(EXPR ${kind} "${${kind}} + 1")
    set_source_files_properties(${source} PROPERTIES UNITY_GROUP "${kind}_${batch}")
  endforeach()
endfunction()

function(kestrin_test_executable name labels sources libs)
  if(KESTRIN_TEST_CHECK_ONLY)
    add_library(${name} OBJECT ${sources})
  else()
    add_executable(${name} ${sources})
  endif()
  _kestrin_test_compile_settings(${name})
  _kestrin_test_unity(${name} "${sources}")
  target_link_libraries(${name} PRIVATE ${libs} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  if(KESTRIN_TEST_CHECK_ONLY)
    return()
  endif()
  if(KESTRIN_TEST_SHARED)
    # CTest runs each test through it (discovery too, which it passes on).
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR "${CMAKE_SOURCE_DIR}/cmake/gtest-shared-run")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS "${labels}")
  if(KESTRIN_TEST_SHARED)
    set(shared "${CMAKE_CURRENT_BINARY_DIR}/${name}_shared.cmake")
    file(CONFIGURE OUTPUT "${shared}" CONTENT
      "set(_kestrin_shared_tests \"\${${name}_TESTS}\")\nset(_kestrin_loaded_stretch ${KESTRIN_LOADED_STRETCH})\ninclude(\"${CMAKE_SOURCE_DIR}/cmake/TestSharedRun.cmake\")\n" @ONLY)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${shared}")
  endif()
endfunction()

# kestrin_long_test(<test> <seconds> [BUSY])
# A stand-alone test that runs for tens of seconds (a display scenario, a
# script that drives the programs). CTest starts the tests others depend on
# first (each suite's shared run, see TestSharedRun.cmake) and everything
# else after them, so such a test would start among the last and leave the
# other cores idle while it ends. Marked, it starts with the first, longest
# first (<seconds>: about what it takes in the sanitizer build on an idle
# machine); the top-level CMakeLists.txt makes one test depend on every
# marked one. BUSY: its time is the processor time of its renders and runs
# of the programs (a display scenario's: the program's and its helpers'),
# one or two at a time, which a machine loaded 8 deep a core (a build
# beside, other jobs) stretches 10 to 15 times (the sharp raw sets pinned
# to two cores beside 16 busy loops); its timeout, a hang's bound, is then
# KESTRIN_LOADED_STRETCH times its cost where that passes its own timeout
# or scripts/test's 600 s.
set(KESTRIN_LOADED_STRETCH 24 CACHE STRING
  "How many times its idle time a busy long test may take on a machine loaded 8 deep a core, head-room included")
function(kestrin_long_test test seconds)
  set_tests_properties(${test} PROPERTIES COST ${seconds})
  if("BUSY" IN_LIST ARGN)
    math(EXPR loaded "${seconds} * ${KESTRIN_LOADED_STRETCH}")
    get_test_property(${test} TIMEOUT timeout)
    if(NOT timeout)
      set(timeout 600)
    endif()
    if(loaded GREATER timeout)
      set_tests_properties(${test} PROPERTIES TIMEOUT ${loaded})
    endif()
  endif()
  set_property(GLOBAL APPEND PROPERTY KESTRIN_LONG_TESTS ${test})
endfunction()

# kestrin_fuzz_replay(<program> TARGETS <name>... SOURCES <file>... LIBS ...
#                     CORPORA <dir>...)
# Each source defines LLVMFuzzerTestOneInput. CTest replays each target's
# committed corpus (test fuzz_replay.<name>) through one driver program for
# all the targets given, which runs the one its first argument names: one
# link for a folder's targets rather than one each. With KESTRIN_LIBFUZZER
# every target is also built as a libFuzzer binary of its own, <name>_fuzzer,
# for real fuzzing (never run by CTest).
function(kestrin_fuzz_replay program)
  cmake_parse_arguments(ARG "" "" "TARGETS;SOURCES;LIBS;CORPORA" ${ARGN})
  # The driver's main is compiled once for all replay programs.
  if(NOT TARGET kestrin_fuzz_replay_main)
    add_library(kestrin_fuzz_replay_main OBJECT "${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp")
    if(KESTRIN_TEST_CHECK_ONLY)
      set_target_properties(kestrin_fuzz_replay_main PROPERTIES CXX_COMPILER_LAUNCHER "${CMAKE_SOURCE_DIR}/cmake/check-only-compile")
    endif()
    target_compile_options(kestrin_fuzz_replay_main PRIVATE ${KESTRIN_TEST_WARNINGS} ${KESTRIN_TEST_OPT})
    target_include_directories(kestrin_fuzz_replay_main PRIVATE "${CMAKE_SOURCE_DIR}")
  endif()
  # Every target's entry point takes a name of its own in the program,
  # through a generated source that includes the target's own.
  set(generated "${CMAKE_CURRENT_BINARY_DIR}/${program}_sources")
  set(sources "")
  set(declarations "")
  set(entries "")
  foreach(name source corpus IN ZIP_LISTS ARG_TARGETS ARG_SOURCES ARG_CORPORA)
    set(entry "kestrin_fuzz_replay_${name}")
    # The name is taken back at the end, so that the targets can share a
    # unity batch.
    file(CONFIGURE OUTPUT "${generated}/${name}.cpp" CONTENT
      "#define LLVMFuzzerTestOneInput ${entry}\n#include \"${source}\"\n#undef LLVMFuzzerTestOneInput\n" @ONLY)
    list(APPEND sources "${generated}/${name}.cpp")
    _kestrin_unity_alone_if_xlib("${generated}/${name}.cpp" "${source}")
    string(APPEND declarations "extern \"C\" int ${entry}(const uint8_t*, size_t);\n")
    string(APPEND entries "    {\"${name}\", ${entry}},\n")
    if(NOT KESTRIN_TEST_CHECK_ONLY)
      add_test(NAME fuzz_replay.${name} COMMAND ${program} ${name} "${corpus}")
      set_tests_properties(fuzz_replay.${name} PROPERTIES LABELS "unit;fuzz")
      # The driver refuses a corpus that is not there (checked once).
      get_property(missing_checked GLOBAL PROPERTY KESTRIN_FUZZ_MISSING_CORPUS)
      if(NOT missing_checked)
        set_property(GLOBAL PROPERTY KESTRIN_FUZZ_MISSING_CORPUS TRUE)
        add_test(NAME fuzz_replay.missing_corpus COMMAND ${program} ${name} "${corpus}/missing-corpus")
        set_tests_properties(fuzz_replay.missing_corpus PROPERTIES LABELS "unit;fuzz" PASS_REGULAR_EXPRESSION "no corpus [^\n]*missing-corpus")
      endif()
    endif()
    if(KESTRIN_LIBFUZZER)
      add_executable(${name}_fuzzer ${source})
      target_compile_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
      target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
      target_link_libraries(${name}_fuzzer PRIVATE ${ARG_LIBS})
    endif()
  endforeach()
  file(CONFIGURE OUTPUT "${generated}/targets.cpp" CONTENT
    "// The fuzz targets of ${program}, by name.
#include \"fuzz/replay_targets.h\"

${declarations}
const KestrinReplayTarget kKestrinReplayTargets[] = {
${entries}    {nullptr, nullptr},
};
" @ONLY)
  if(KESTRIN_TEST_CHECK_ONLY)
    add_library(${program} OBJECT ${sources} "${generated}/targets.cpp")
    set_target_properties(${program} PROPERTIES CXX_COMPILER_LAUNCHER "${CMAKE_SOURCE_DIR}/cmake/check-only-compile")
  else()
    add_executable(${program} ${sources} "${generated}/targets.cpp")
  endif()
  target_compile_options(${program} PRIVATE ${KESTRIN_TEST_WARNINGS} ${KESTRIN_TEST_OPT})
  target_include_directories(${program} PRIVATE "${CMAKE_SOURCE_DIR}")
  target_link_libraries(${program} PRIVATE kestrin_fuzz_replay_main ${ARG_LIBS})
  if(KESTRIN_TEST_UNITY)
    set_target_properties(${program} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KESTRIN_TEST_UNITY_BATCH_SIZE})
  endif()
endfunction()

# A source compiled through a generated one (<compiled>) that includes Xlib
# keeps a translation unit of its own in unity builds: Xlib's macros (Status,
# Bool, None, ...) would break any file after it.
function(_kestrin_unity_alone_if_xlib compiled source)
  _kestrin_includes_xlib("${source}" x11)
  if(x11)
    set_source_files_properties("${compiled}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

# kestrin_bench(<name> SOURCES ... LIBS ...)
function(kestrin_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(KESTRIN_BENCH_CHECK_ONLY)
    set(sources "")
    if(KESTRIN_TEST_UNITY)
      # Every benchmark has a main: checked beside others in a unity batch
      # (_kestrin_bench_batches), each takes a name of its own, given back
      # at the end.
      foreach(source IN LISTS ARG_SOURCES)
        get_filename_component(abs "${source}" ABSOLUTE)
        get_filename_component(stem "${source}" NAME_WE)
        set(wrapper "${CMAKE_CURRENT_BINARY_DIR}/${name}_check/${stem}.cpp")
        file(CONFIGURE OUTPUT "${wrapper}" CONTENT
          "#define main kestrin_bench_main_${stem}\n#include \"${abs}\"\n#undef main\n" @ONLY)
        _kestrin_unity_alone_if_xlib("${wrapper}" "${abs}")
        list(APPEND sources "${wrapper}")
      endforeach()
      set_property(DIRECTORY APPEND PROPERTY KESTRIN_CHECKED_BENCHES ${name})
    else()
      set(sources ${ARG_SOURCES})
    endif()
    add_library(${name} OBJECT ${sources})
    set_target_properties(${name} PROPERTIES CXX_COMPILER_LAUNCHER "${CMAKE_SOURCE_DIR}/cmake/check-only-compile")
  else()
    add_executable(${name} ${ARG_SOURCES})
  endif()
  target_compile_options(${name} PRIVATE ${KESTRIN_TEST_WARNINGS} ${KESTRIN_TEST_OPT} ${_kestrin_bench_opt})
  target_compile_definitions(${name} PRIVATE
    KESTRIN_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    KESTRIN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
endfunction()

# Every <name>_fuzz.cpp in the calling folder becomes a fuzz target whose
# corpus lives in corpus/<name>/; the folder's targets share one replay
# program, named after the folder (fuzz/raw/input: fuzz_raw_input_replay).
function(kestrin_fuzz_folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB fuzzers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_fuzz.cpp")
  if(NOT fuzzers)
    return()
  endif()
  set(names "")
  set(corpora "")
  foreach(f IN LISTS fuzzers)
    get_filename_component(stem "${f}" NAME_WE)
    string(REGEX REPLACE "_fuzz$" "" name "${stem}")
    list(APPEND names ${name})
    list(APPEND corpora "${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name}")
  endforeach()
  file(RELATIVE_PATH folder "${CMAKE_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(REPLACE "/" "_" program "${folder}")
  kestrin_fuzz_replay(${program}_replay TARGETS ${names} SOURCES ${fuzzers} LIBS ${ARG_LIBS} CORPORA ${corpora})
endfunction()

# Every <name>_bench.cpp in the calling folder becomes a benchmark program.
function(kestrin_bench_folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB benches CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_bench.cpp")
  foreach(f IN LISTS benches)
    get_filename_component(stem "${f}" NAME_WE)
    kestrin_bench(${stem} SOURCES "${f}" LIBS ${ARG_LIBS})
  endforeach()
  if(KESTRIN_BENCH_CHECK_ONLY AND KESTRIN_TEST_UNITY AND benches)
    # Once the folder has given its benchmarks their own settings.
    cmake_language(DEFER CALL _kestrin_bench_batches)
  endif()
endfunction()

# A check-only build parses the benchmarks of a folder that are compiled
# alike in unity batches: the first of them compiles the sources of all,
# and the others leave the default build (each still checks its own source
# when named).
function(_kestrin_bench_batches)
  get_property(benches DIRECTORY PROPERTY KESTRIN_CHECKED_BENCHES)
  set(keys "")
  foreach(bench IN LISTS benches)
    set(key "")
    foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES LINK_LIBRARIES)
      get_target_property(value ${bench} ${property})
      string(APPEND key "${property}=${value};")
    endforeach()
    string(MD5 key "${key}")
    if(NOT key IN_LIST keys)
      list(APPEND keys ${key})
      set(first_${key} ${bench})
      continue()
    endif()
    get_target_property(own ${bench} SOURCES)
    target_sources(${first_${key}} PRIVATE ${own})
    set_target_properties(${bench} PROPERTIES EXCLUDE_FROM_ALL ON)
  endforeach()
  foreach(key IN LISTS keys)
    set_target_properties(${first_${key}} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KESTRIN_TEST_UNITY_BATCH_SIZE})
  endforeach()
endfunction()

# A program the build runs to make sources of its own: KESTRIN_CHECK_ONLY
# still compiles and links it.
function(kestrin_build_tool target)
  set_property(TARGET ${target} PROPERTY KESTRIN_BUILD_TOOL ON)
endfunction()

# Under KESTRIN_CHECK_ONLY, once every folder has declared its targets: each
# library and program but the build tools is parsed only, and a program's
# link writes an empty file in its place (cmake/check-only-link).
function(kestrin_check_only_everything)
  if(NOT KESTRIN_CHECK_ONLY)
    return()
  endif()
  set(dirs "${CMAKE_SOURCE_DIR}")
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      get_target_property(tool ${target} KESTRIN_BUILD_TOOL)
      if(tool OR NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
        continue()
      endif()
      set_target_properties(${target} PROPERTIES
        CXX_COMPILER_LAUNCHER "${CMAKE_SOURCE_DIR}/cmake/check-only-compile"
        C_COMPILER_LAUNCHER "${CMAKE_SOURCE_DIR}/cmake/check-only-compile")
      if(type STREQUAL "EXECUTABLE")
        set_target_properties(${target} PROPERTIES RULE_LAUNCH_LINK "${CMAKE_SOURCE_DIR}/cmake/check-only-link")
      endif()
    endforeach()
  endwhile()
endfunction()
