# One CTest test per test suite of a GoogleTest program, instead of one per
# test. Every test run as its own process paid the start of a program linked
# with the whole core (and the screens), under the sanitizers about a second
# of processor time before its first line, and with twelve hundred tests that
# was half of the suite's time. The tests of a suite share a fixture's class
# and usually its set-up, so they run together: `ctest -R Suite` runs one
# suite, and `test_x --gtest_filter=Suite.Name` one test of it.
#
# The suites are read from the program (--gtest_list_tests) when CTest runs,
# as GoogleTest's own PRE_TEST discovery does, so adding a test or a suite
# needs no edit and no new configure.
set(_FOLVANEX_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TestSuitesAdd.cmake)

# folvanex_discover_suites(target TIMEOUT seconds PER_TEST seconds [LOCK resource])
#   TIMEOUT   the time of a suite of one test; each further test of a suite
#             adds PER_TEST.
#   LOCK      a RESOURCE_LOCK every suite of the program holds.
function(folvanex_discover_suites target)
  cmake_parse_arguments(arg "" "TIMEOUT;PER_TEST;LOCK" "" ${ARGN})
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(_suites_target [==[${target}]==])
set(_suites_exe [==[$<TARGET_FILE:${target}>]==])
set(_suites_list [==[${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.txt]==])
set(_suites_dir [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(_suites_timeout ${arg_TIMEOUT})
set(_suites_per_test ${arg_PER_TEST})
set(_suites_lock [==[${arg_LOCK}]==])
include([==[${_FOLVANEX_SUITES_SCRIPT}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
