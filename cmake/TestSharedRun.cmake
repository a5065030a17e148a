# Read by CTest after a test program's discovered tests (see
# kestrin_test_executable): the first test of each suite runs the suite in
# one process (cmake/gtest-shared-run) and the suite's other tests wait for it.
# Expects _kestrin_shared_tests, the program's test names.
set(_kestrin_suite "")
foreach(_kestrin_test IN LISTS _kestrin_shared_tests)
  string(REGEX MATCH "^[^.]*" _kestrin_test_suite "${_kestrin_test}")
  if(NOT _kestrin_test_suite STREQUAL _kestrin_suite)
    set(_kestrin_suite "${_kestrin_test_suite}")
    set(_kestrin_lead "${_kestrin_test}")
    set_tests_properties("${_kestrin_test}" PROPERTIES ENVIRONMENT KESTRIN_TEST_SUITE_LEAD=1)
  else()
    set_tests_properties("${_kestrin_test}" PROPERTIES DEPENDS "${_kestrin_lead}")
  endif()
endforeach()
