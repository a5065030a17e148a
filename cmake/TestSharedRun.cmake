# Read by CTest after a test program's discovered tests (see
# kestrin_test_executable): the first test of each suite runs the suite in
# one process (cmake/gtest-shared-run) and the suite's other tests wait for it.
# Expects _kestrin_shared_tests, the program's test names, and
# _kestrin_loaded_stretch. The wrapper bounds the shared run and each test's
# own in seconds of an unloaded machine; CTest's bound is their sum times the
# loaded stretch, which only a bound that does not end meets, and the first
# test's holds both the shared run and its own.
set(_kestrin_shared_seconds 300)
if(DEFINED ENV{KESTRIN_TEST_SHARED_TIMEOUT})
  set(_kestrin_shared_seconds "$ENV{KESTRIN_TEST_SHARED_TIMEOUT}")
endif()
set(_kestrin_own_seconds 600)
if(DEFINED ENV{KESTRIN_TEST_TIMEOUT})
  set(_kestrin_own_seconds "$ENV{KESTRIN_TEST_TIMEOUT}")
endif()
math(EXPR _kestrin_own_bound "(${_kestrin_own_seconds}) * ${_kestrin_loaded_stretch}")
math(EXPR _kestrin_lead_bound "(${_kestrin_shared_seconds} + ${_kestrin_own_seconds}) * ${_kestrin_loaded_stretch}")
set(_kestrin_suite "")
foreach(_kestrin_test IN LISTS _kestrin_shared_tests)
  string(REGEX MATCH "^[^.]*" _kestrin_test_suite "${_kestrin_test}")
  if(NOT _kestrin_test_suite STREQUAL _kestrin_suite)
    set(_kestrin_suite "${_kestrin_test_suite}")
    set(_kestrin_lead "${_kestrin_test}")
    set_tests_properties("${_kestrin_test}" PROPERTIES ENVIRONMENT KESTRIN_TEST_SUITE_LEAD=1
      TIMEOUT ${_kestrin_lead_bound})
  else()
    set_tests_properties("${_kestrin_test}" PROPERTIES DEPENDS "${_kestrin_lead}" TIMEOUT ${_kestrin_own_bound})
  endif()
endforeach()
