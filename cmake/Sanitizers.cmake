# Sanitized builds. FOLVANEX_SANITIZE picks one:
#   (empty)  the plain build: scripts/run, scripts/bench and the benches.
#   address  AddressSanitizer and UndefinedBehaviorSanitizer over everything
#            (program, server, every test): what scripts/test builds in
#            build-asan and CI runs.
#   thread   ThreadSanitizer; scripts/test --tsan builds only test_races
#            (the worker paths, below) in build-tsan.
# A sanitized build keeps to its own folder: its objects never mix with the
# plain build's, which stays as it is.
set(FOLVANEX_SANITIZE "" CACHE STRING "Sanitizers to build with: empty, address (with undefined) or thread")
set_property(CACHE FOLVANEX_SANITIZE PROPERTY STRINGS "" address thread)

if(FOLVANEX_SANITIZE STREQUAL "address")
  set(_sanitize_flags -fsanitize=address,undefined -fno-omit-frame-pointer)
elseif(FOLVANEX_SANITIZE STREQUAL "thread")
  set(_sanitize_flags -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT FOLVANEX_SANITIZE STREQUAL "")
  message(FATAL_ERROR "FOLVANEX_SANITIZE: unknown value \"${FOLVANEX_SANITIZE}\" (empty, address or thread)")
endif()

if(_sanitize_flags)
  add_compile_options(${_sanitize_flags})
  add_link_options(${_sanitize_flags})
  # -O0: with the sanitizers' checks, -O1 takes twice the compile time of
  # -O0 (88 s against 41 s of processor time for api_service.cpp), more
  # than the slower tests cost back; and no frame is inlined away, so a
  # report names the function that did it.
  string(REGEX REPLACE "-O[0-9s]" "-O0" CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
endif()

# The tests that exist only in sanitized builds, added once every other
# target is known.
function(folvanex_add_sanitizer_tests)
  if(NOT TARGET folvanex_testsupport)
    return()
  endif()
  set(tests ${PROJECT_SOURCE_DIR}/tests)
  # The new user's end-to-end walk, several at once, each with its own
  # keyring, bus and folders: what once corrupted the heap under load. CI
  # runs this short form; scripts/e2e-stress alone runs the long one.
  if(FOLVANEX_SANITIZE STREQUAL "address" AND TARGET test_e2e)
    add_test(NAME Stress.EndToEndWalksAtOnce
             COMMAND ${PROJECT_SOURCE_DIR}/scripts/e2e-stress --runs 4 --parallel 4 $<TARGET_FILE:test_e2e>)
    set_tests_properties(Stress.EndToEndWalksAtOnce PROPERTIES TIMEOUT 1500 PROCESSORS 4)
  endif()
  # The worker paths under ThreadSanitizer: the store's worker reads and
  # batch writer, the section copy, the PDF search index, the archive workers
  # and the question-import workers, with the worker pools and digests under
  # them. One executable of core tests (no widgets).
  if(FOLVANEX_SANITIZE STREQUAL "thread")
    add_executable(test_races
      ${tests}/core_test_main.cpp
      ${tests}/base/worker_pools_test.cpp
      ${tests}/base/md5_test.cpp
      ${tests}/sqlite/batch_writer_test.cpp
      ${tests}/books/book_tree_read_test.cpp
      ${tests}/books/book_queries_test.cpp
      ${tests}/library/section_service_test.cpp
      ${tests}/search_core/pdf_index_test.cpp
      ${tests}/search_core/content_matching_test.cpp
      ${tests}/archives/book_archive_test.cpp
      ${tests}/archives/section_archive_test.cpp
      ${tests}/archives/question_archive_test.cpp
      ${tests}/archives/old_question_import_test.cpp
      ${tests}/archives/question_import_choices_test.cpp)
    target_link_libraries(test_races PRIVATE folvanex_testsupport)
    gtest_discover_tests(test_races DISCOVERY_MODE PRE_TEST TEST_PREFIX "races."
                         PROPERTIES TIMEOUT 900 LABELS races)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL folvanex_add_sanitizer_tests)
