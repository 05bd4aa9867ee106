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
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    talvinor_discover_wine_tests(${name})
    return()
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 5
                       WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# The tests of a cross-built program, listed under Wine when CTest first runs after the program
# changed (cmake/TalvinorWineTests.cmake says why not by gtest_discover_tests). Under Wine the
# first start of a program also makes the Wine prefix (several seconds).
function(talvinor_discover_wine_tests name)
  set(exe "$<TARGET_FILE:${name}>")
  set(ctestFile "${CMAKE_CURRENT_BINARY_DIR}/${name}_wine_tests.cmake")
  set(includeFile "${CMAKE_CURRENT_BINARY_DIR}/${name}_wine_include.cmake")
  set(emulator "")
  foreach(word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
    string(APPEND emulator " [==[${word}]==]")
  endforeach()
  file(GENERATE OUTPUT "${includeFile}" CONTENT
"if(EXISTS [==[${exe}]==])
  if(NOT EXISTS [==[${ctestFile}]==] OR
     NOT [==[${ctestFile}]==] IS_NEWER_THAN [==[${exe}]==] OR
     NOT [==[${ctestFile}]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")
    include([==[${PROJECT_SOURCE_DIR}/cmake/TalvinorWineTests.cmake]==])
    talvinor_write_wine_tests(EXECUTABLE [==[${exe}]==]
      WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==] CTEST_FILE [==[${ctestFile}]==]
      TIMEOUT 120 EMULATOR${emulator} ENVIRONMENT QT_QPA_PLATFORM=offscreen)
  endif()
  include([==[${ctestFile}]==])
else()
  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${includeFile}")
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
