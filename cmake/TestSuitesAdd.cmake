# Run by CTest (see TestSuites.cmake): adds one test per suite of the program
# _suites_exe. The list of suites is read again only when the program is
# newer than it.
if(NOT EXISTS "${_suites_exe}")
  # A program not built fails as a test of its own rather than vanishing.
  add_test("${_suites_target}_NOT_BUILT" "${_suites_target}_NOT_BUILT")
  return()
endif()

if(NOT EXISTS "${_suites_list}" OR "${_suites_exe}" IS_NEWER_THAN "${_suites_list}")
  execute_process(COMMAND "${_suites_exe}" --gtest_list_tests
                  WORKING_DIRECTORY "${_suites_dir}"
                  OUTPUT_VARIABLE _suites_out ERROR_VARIABLE _suites_err
                  RESULT_VARIABLE _suites_rc TIMEOUT 300)
  if(NOT _suites_rc EQUAL 0)
    message(FATAL_ERROR "${_suites_exe} --gtest_list_tests failed (${_suites_rc}):\n${_suites_out}${_suites_err}")
  endif()
  # Each suite line ("Suite." or "Prefix/Suite.  # TypeParam = ...") is
  # followed by its tests, indented; disabled ones are left out as
  # GoogleTest leaves them out.
  string(REPLACE ";" "\\;" _suites_out "${_suites_out}")
  string(REPLACE "\n" ";" _suites_lines "${_suites_out}")
  set(_suites_entries "")
  set(_suites_name "")
  set(_suites_count 0)
  foreach(_line IN LISTS _suites_lines)
    if(_line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      if(_suites_count GREATER 0)
        list(APPEND _suites_entries "${_suites_name} ${_suites_count}")
      endif()
      set(_suites_name "${CMAKE_MATCH_1}")
      set(_suites_count 0)
      if(_suites_name MATCHES "(^|/)DISABLED_")
        set(_suites_name "")
      endif()
    elseif(_suites_name AND _line MATCHES "^  ([^ ]+)" AND NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
      math(EXPR _suites_count "${_suites_count} + 1")
    endif()
  endforeach()
  if(_suites_count GREATER 0)
    list(APPEND _suites_entries "${_suites_name} ${_suites_count}")
  endif()
  string(REPLACE ";" "\n" _suites_text "${_suites_entries}")
  file(WRITE "${_suites_list}" "${_suites_text}\n")
endif()

file(STRINGS "${_suites_list}" _suites_entries)
foreach(_entry IN LISTS _suites_entries)
  if(NOT _entry MATCHES "^([^ ]+) ([0-9]+)$")
    continue()
  endif()
  set(_filter "--gtest_filter=${CMAKE_MATCH_1}.*")
  set(_suite "${CMAKE_MATCH_1}")
  math(EXPR _timeout "${_suites_timeout} + ${_suites_per_test} * (${CMAKE_MATCH_2} - 1)")
  # A suite name that an earlier program has too is told apart by its
  # program's name (the programs are read in a fixed order).
  list(FIND _folvanex_suites_taken "${_suite}" _taken_at)
  if(NOT _taken_at EQUAL -1)
    set(_suite "${_suites_target}.${_suite}")
  endif()
  list(APPEND _folvanex_suites_taken "${_suite}")
  add_test("${_suite}" "${_suites_exe}" "${_filter}")
  set_tests_properties("${_suite}" PROPERTIES WORKING_DIRECTORY "${_suites_dir}" TIMEOUT ${_timeout})
  if(_suites_lock)
    set_tests_properties("${_suite}" PROPERTIES RESOURCE_LOCK "${_suites_lock}")
  endif()
endforeach()
