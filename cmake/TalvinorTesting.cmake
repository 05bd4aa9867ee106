# talvinor_add_gtest(NAME SOURCES a.cpp ... LIBS lib ... [DATA dir])
# One test executable linked with GoogleTest and the support library, told where
# its data folder is, and registered test by test with CTest.
find_package(GTest REQUIRED)
include(GoogleTest)

function(talvinor_add_gtest name)
  cmake_parse_arguments(T "" "DATA" "SOURCES;LIBS" ${ARGN})
  if(NOT T_DATA)
    set(T_DATA "${CMAKE_CURRENT_SOURCE_DIR}/data")
  endif()
  add_executable(${name} ${T_SOURCES})
  talvinor_note_listed_tests(${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} talvinor_testsupport GTest::gmock GTest::gtest
                        GTest::gtest_main talvinor_warnings)
  target_compile_definitions(${name} PRIVATE TALVINOR_TEST_DATA="${T_DATA}")
  # Under Wine the first start of a program also makes the Wine prefix (several seconds).
  set(discoveryTimeout 5)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    set(discoveryTimeout 120)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${discoveryTimeout}
                       WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# Test sources are listed by hand; a *_test.cpp that no list names would silently never run, so
# each folder's lists are checked against the folder at configure time.
function(talvinor_note_listed_tests)
  foreach(source IN LISTS ARGN)
    get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    set_property(DIRECTORY APPEND PROPERTY TALVINOR_LISTED_TESTS "${source}")
  endforeach()
endfunction()

function(talvinor_check_tests_listed)
  get_property(listed DIRECTORY PROPERTY TALVINOR_LISTED_TESTS)
  file(GLOB present "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  foreach(source IN LISTS present)
    if(NOT source IN_LIST listed)
      message(FATAL_ERROR "${source} is in no test program's source list")
    endif()
  endforeach()
endfunction()
