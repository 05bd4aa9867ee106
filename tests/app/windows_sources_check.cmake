# Syntax-checks the Windows-only sources of the window with the MinGW cross compiler, so they
# keep building without a Windows machine.
# cmake -DSOURCE_DIR=<repository> -P windows_sources_check.cmake
find_program(MINGW_CXX x86_64-w64-mingw32-g++)
if(NOT MINGW_CXX)
  message("SKIPPED: x86_64-w64-mingw32-g++ is not installed")
  return()
endif()
file(GLOB sources "${SOURCE_DIR}/app/*_win.cpp")
if(NOT sources)
  message(FATAL_ERROR "no Windows-only sources found in ${SOURCE_DIR}/app")
endif()
foreach(source IN LISTS sources)
  execute_process(COMMAND "${MINGW_CXX}" -std=c++20 -fsyntax-only -Wall -Wextra -Werror
                          "-I${SOURCE_DIR}" "${source}"
                  RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${source} does not compile for Windows:\n${errors}")
  endif()
endforeach()
