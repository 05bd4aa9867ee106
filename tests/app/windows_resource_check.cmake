# Compiles the generated Windows resource script with the cross resource compiler, turns the
# result back into text and checks what Windows will read from it.
# cmake -DRC=<talvinor.rc> -DWORK=<folder> -P windows_resource_check.cmake
find_program(WINDRES x86_64-w64-mingw32-windres)
if(NOT WINDRES)
  message("SKIPPED: x86_64-w64-mingw32-windres is not installed")
  return()
endif()
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${WINDRES}" -i "${RC}" -O res -o "${WORK}/talvinor.res"
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "windres failed on ${RC}:\n${errors}")
endif()
execute_process(COMMAND "${WINDRES}" -i "${WORK}/talvinor.res" -J res -O rc -o "${WORK}/back.rc"
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "windres could not read its own output:\n${errors}")
endif()
file(READ "${WORK}/back.rc" text)

# Тальвинор as the resource compiler writes UTF-16 text back.
set(product [[L"\x0422\x0430\x043b\x044c\x0432\x0438\x043d\x043e\x0440"]])
set(expected
  "FILEVERSION 1, 5, 1, 78"
  "PRODUCTVERSION 1, 5, 0, 0"
  "BLOCK \"041904E3\""
  "VALUE \"FileVersion\", \"1.5.1.78\""
  "VALUE \"ProductVersion\", \"1.5\""
  "VALUE \"ProductName\", ${product}"
  "VALUE \"Translation\", 0x419, 1251"
  "LANGUAGE 25, 1"
  "\"MAINICON\" 14 /* RT_GROUP_ICON */"
  "Has 7 elements"
  "1 24 /* RT_MANIFEST */"
  "Microsoft.Windows.Common-Controls"
  "level=\"\"asInvoker\"\" uiAccess=\"\"false\"\""
  ">False</dpiAware>"
  ">false</longPathAware>"
  "{e2011457-1546-43c5-a5fe-008deee3d3f0}"
  "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}")
foreach(piece IN LISTS expected)
  string(FIND "${text}" "${piece}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the compiled resources lack: ${piece}")
  endif()
endforeach()

