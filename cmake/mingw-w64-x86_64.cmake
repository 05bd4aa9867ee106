# Cross-building for 64-bit Windows with Debian's MinGW-w64 compilers.
# The posix thread variant is the one with std::thread in GCC 12.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(talvinorMingwTriple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${talvinorMingwTriple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${talvinorMingwTriple}-g++-posix)
set(CMAKE_RC_COMPILER ${talvinorMingwTriple}-windres)
set(CMAKE_AR ${talvinorMingwTriple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${talvinorMingwTriple}-ranlib CACHE FILEPATH "")

# The libraries cross-built by scripts/windows/build live in a prefix outside the clone;
# the environment carries it into try_compile projects, which re-read this file.
if(NOT TALVINOR_WINDOWS_PREFIX AND DEFINED ENV{TALVINOR_WINDOWS_PREFIX})
  set(TALVINOR_WINDOWS_PREFIX "$ENV{TALVINOR_WINDOWS_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${talvinorMingwTriple})
if(TALVINOR_WINDOWS_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH "${TALVINOR_WINDOWS_PREFIX}")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TALVINOR_WINDOWS_PREFIX)

# pkg-config answers for Windows too, never with the build machine's libraries.
set(talvinorPkgConfigDirs "/usr/${talvinorMingwTriple}/lib/pkgconfig")
foreach(talvinorPrefix IN LISTS TALVINOR_WINDOWS_PREFIX)
  set(talvinorPkgConfigDirs "${talvinorPrefix}/lib/pkgconfig:${talvinorPkgConfigDirs}")
endforeach()
set(ENV{PKG_CONFIG_LIBDIR} "${talvinorPkgConfigDirs}")
unset(ENV{PKG_CONFIG_PATH})

# Programs run on the build machine; headers, libraries and packages come from the roots.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest and gtest_discover_tests run the Windows executables under Wine, with the DLLs of the
# prefixes (Qt's are in bin/) on the search path.
set(talvinorWineDlls "")
foreach(talvinorPrefix IN LISTS TALVINOR_WINDOWS_PREFIX)
  string(APPEND talvinorWineDlls "${talvinorPrefix}/bin:")
endforeach()
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/windows/wine-run;--dlls;${talvinorWineDlls}")
