# A run without a window (help, version, reports) starts the program alone, which loads Qt's
# core library and none of the GUI libraries; the window comes from a module of its own.
# cmake -DPROGRAM=<talvinor> -DMODULE=<talvinor-window.so> -P no_gui_libraries_check.cmake
execute_process(COMMAND ldd "${PROGRAM}" RESULT_VARIABLE status OUTPUT_VARIABLE libraries
                ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ldd ${PROGRAM} failed:\n${errors}")
endif()
if(NOT libraries MATCHES "libQt6Core")
  message(FATAL_ERROR "${PROGRAM} does not load Qt's core library:\n${libraries}")
endif()
foreach(gui IN ITEMS libQt6Gui libQt6Widgets libQt6Svg libQt6DBus libfontconfig libX11 libEGL)
  if(libraries MATCHES "${gui}")
    message(FATAL_ERROR "${PROGRAM} loads ${gui} at every start:\n${libraries}")
  endif()
endforeach()
execute_process(COMMAND ldd "${MODULE}" RESULT_VARIABLE status OUTPUT_VARIABLE libraries)
if(NOT status EQUAL 0 OR NOT libraries MATCHES "libQt6Widgets")
  message(FATAL_ERROR "the window's module ${MODULE} does not load Qt Widgets:\n${libraries}")
endif()
