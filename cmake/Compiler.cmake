# The compiler. Every screen of the program runs on coroutines, and g++ 12
# (Debian 12's own) miscompiles some of the ways a coroutine can await: a
# value of class type awaited in an if condition frees the frame at its first
# suspension, and the temporaries of a conditional operator or the closure of
# a capturing lambda in an awaiting statement are destroyed twice. Clang 16,
# also packaged by Debian 12 (scripts/setup installs it), compiles them
# soundly, so the build uses it.
#
# Included before project(): picks clang++-16 for a build folder that has no
# compiler yet (CXX or -DCMAKE_CXX_COMPILER still choose another).
if(NOT DEFINED CMAKE_CXX_COMPILER AND NOT DEFINED ENV{CXX})
  find_program(FOLVANEX_CLANGXX NAMES clang++-16)
  if(FOLVANEX_CLANGXX)
    set(CMAKE_CXX_COMPILER ${FOLVANEX_CLANGXX})
  endif()
endif()

# Called after project(): refuses a compiler that miscompiles one of those
# shapes, whatever its name or version, by building and running a program
# that awaits each of them (cmake/coroutine-probe.cpp) with the build's own
# flags.
function(folvanex_check_coroutines)
  # Once per compiler and flags (-fsanitize ones included).
  set(probed "${CMAKE_CXX_COMPILER} ${CMAKE_CXX_COMPILER_VERSION} ${CMAKE_CXX_FLAGS}")
  if("${FOLVANEX_COROUTINES_SOUND_WITH}" STREQUAL "${probed}")
    return()
  endif()
  try_run(run_result compile_result
    ${CMAKE_BINARY_DIR}/coroutine-probe ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/coroutine-probe.cpp
    CMAKE_FLAGS "-DCMAKE_CXX_FLAGS=${CMAKE_CXX_FLAGS} -O2"
    CXX_STANDARD 20 CXX_STANDARD_REQUIRED ON
    COMPILE_OUTPUT_VARIABLE compile_output
    RUN_OUTPUT_VARIABLE run_output)
  if(NOT compile_result)
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} cannot build C++20 coroutines:\n${compile_output}")
  endif()
  if(NOT run_result EQUAL 0)
    message(FATAL_ERROR
      "${CMAKE_CXX_COMPILER} (${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}) miscompiles coroutines:\n"
      "${run_output}(exit: ${run_result})\n"
      "Build with clang++-16 (scripts/setup installs it): remove this build folder and configure again, "
      "or pass -DCMAKE_CXX_COMPILER=clang++-16.")
  endif()
  set(FOLVANEX_COROUTINES_SOUND_WITH "${probed}" CACHE INTERNAL "The compiler and flags that passed the coroutine probe")
endfunction()
