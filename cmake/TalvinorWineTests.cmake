# Runs in CTest: lists the tests of one cross-built GoogleTest program under Wine and writes a
# CTest file that runs each of them on its own. The Windows build is made by the CMake of the
# Debian 13 root while CTest may be another release's; CMake's own listing includes its module
# by the building CMake's path, so the Windows build lists its tests with this file instead.

# talvinor_write_wine_tests(EXECUTABLE exe WORKING_DIR dir CTEST_FILE file TIMEOUT seconds
#                           EMULATOR command... ENVIRONMENT VAR=value...)
function(talvinor_write_wine_tests)
  cmake_parse_arguments(W "" "EXECUTABLE;WORKING_DIR;CTEST_FILE;TIMEOUT" "EMULATOR;ENVIRONMENT"
                        ${ARGN})
  execute_process(COMMAND ${W_EMULATOR} "${W_EXECUTABLE}" --gtest_list_tests
                  WORKING_DIRECTORY "${W_WORKING_DIR}" TIMEOUT ${W_TIMEOUT}
                  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${W_EXECUTABLE} failed (${result}):\n"
                        "${output}\n${errors}")
  endif()
  # The program writes text-mode CRLF; the comments name parameter values, which may hold
  # anything (list separators and brackets too), and are no part of a test's name.
  string(REPLACE "\r" "" output "${output}")
  string(REGEX REPLACE "  #[^\n]*" "" output "${output}")
  string(REGEX REPLACE "[][;]" "" output "${output}")
  string(REPLACE "\n" ";" lines "${output}")

  set(emulator "")
  foreach(word IN LISTS W_EMULATOR)
    string(APPEND emulator " [==[${word}]==]")
  endforeach()
  set(environment "")
  foreach(entry IN LISTS W_ENVIRONMENT)
    string(APPEND environment " [==[${entry}]==]")
  endforeach()
  set(content "")
  set(suite "")
  set(count 0)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ ].*)\\.$")
      set(suite "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^  ([^ ].*)$" AND suite)
      set(name "${suite}.${CMAKE_MATCH_1}")
      string(APPEND content
             "add_test([==[${name}]==]${emulator} [==[${W_EXECUTABLE}]==] "
             "[==[--gtest_filter=${name}]==] --gtest_also_run_disabled_tests)\n"
             "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY "
             "[==[${W_WORKING_DIR}]==] SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]")
      if(environment)
        string(APPEND content " ENVIRONMENT${environment}")
      endif()
      if(name MATCHES "(^|\\.|/)DISABLED_")
        string(APPEND content " DISABLED TRUE")
      endif()
      string(APPEND content ")\n")
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
  if(count EQUAL 0)
    message(FATAL_ERROR "${W_EXECUTABLE} lists no test:\n${output}")
  endif()
  file(WRITE "${W_CTEST_FILE}" "${content}")
endfunction()
