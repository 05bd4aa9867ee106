# The layers below app/ and the one rule that holds them together: each layer may use the
# layers its rule names and nothing else, and none of them uses Qt.
#
#   talvinor_layer(NAME SOURCES a.cpp ... HEADERS a.h ... [WINDOWS_SOURCES a_win.cpp ...]
#                  [USES layer ...] [LINKS target ...])
#
# makes the static library NAME from the listed files of the current folder, links it with
# exactly the USES layers (public: their headers appear in ours) and the outside LINKS
# (private), and fails the configuration when USES names a layer the rule does not allow or a
# listed file includes a header of another layer than USES names, or any Qt header.
# Windows-only sources are checked everywhere and compiled on Windows alone.

# What each layer may use. Nothing uses what sits above it; text, the bottom, uses nothing.
set(talvinor_layer_rule_text "")
set(talvinor_layer_rule_engine text)
set(talvinor_layer_rule_store text)
set(talvinor_layer_rule_ooxml text)
set(talvinor_layer_rule_xlsx ooxml text store)
set(talvinor_layer_rule_docx ooxml text store)
set(talvinor_layer_rule_automation docx text store)
set(talvinor_layer_rule_reports xlsx automation engine store text)
set(talvinor_layer_rule_session reports automation engine store text)
# Where a layer may use only part of another: the headers it may include.
set(talvinor_layer_headers_xlsx_store file_writer.h utf8_path.h)
set(talvinor_layer_headers_docx_store file_writer.h file_reader.h utf8_path.h)
set(talvinor_layer_headers_automation_store file_writer.h file_reader.h utf8_path.h)

# talvinor_check_layer_rule(NAME USES...): fails unless every used layer is one the rule of
# NAME allows.
function(talvinor_check_layer_rule name)
  if(NOT DEFINED talvinor_layer_rule_${name})
    message(FATAL_ERROR "Layer ${name} has no rule; add one to cmake/TalvinorLayers.cmake.")
  endif()
  foreach(used IN LISTS ARGN)
    if(NOT used IN_LIST talvinor_layer_rule_${name})
      message(FATAL_ERROR "Layer ${name} may not use ${used}; its rule allows: "
                          "${talvinor_layer_rule_${name}}.")
    endif()
  endforeach()
endfunction()

# The folders of our own headers: every layer with a rule, and the window's.
function(talvinor_project_folders out)
  get_cmake_property(variables VARIABLES)
  set(folders app)
  foreach(variable IN LISTS variables)
    if(variable MATCHES "^talvinor_layer_rule_(.+)$")
      list(APPEND folders "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out} ${folders} PARENT_SCOPE)
endfunction()

# talvinor_check_layer_includes(NAME DIR FILES... USES...): reads every file (relative to DIR)
# and fails, naming the file and the line, on an include of a layer other than NAME and its
# USES, quoted or in angle brackets (every layer's folder is on the include path, so both
# forms compile), on an include of a header of NAME that FILES do not list, on a header of a
# layer that NAME may use only in part, and on any Qt header.
# Usable in script mode (cmake -P) as well.
function(talvinor_check_layer_includes name dir)
  cmake_parse_arguments(C "" "" "FILES;USES" ${ARGN})
  set(allowed ${name} ${C_USES})
  talvinor_project_folders(ours)
  set(problems "")
  foreach(file IN LISTS C_FILES)
    file(STRINGS "${dir}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS includes)
      string(STRIP "${line}" line)
      set(ownInAngles FALSE)
      if(line MATCHES "<([^>/]+)/[^>]+>" AND CMAKE_MATCH_1 IN_LIST ours)
        set(ownInAngles TRUE)
        # Checked as the quoted form it stands for.
        string(REGEX REPLACE "<([^>]+)>" "\"\\1\"" quoted "${line}")
      else()
        set(quoted "${line}")
      endif()
      if(line MATCHES "<(Q[A-Za-z]*|Qt[A-Za-z]*/[^>]*|q[a-z]*\\.h)>")
        list(APPEND problems "${name}/${file}: ${line}: Qt is for app/ only")
      elseif(quoted MATCHES "\"([^\"/]+)/([^\"]+)\"")
        set(layer "${CMAKE_MATCH_1}")
        set(header "${CMAKE_MATCH_2}")
        if(NOT layer IN_LIST allowed)
          list(APPEND problems "${name}/${file}: ${line}: ${name} may not use ${layer}")
        elseif(layer STREQUAL name AND NOT header IN_LIST C_FILES)
          list(APPEND problems "${name}/${file}: ${line}: ${header} is not listed in ${name}")
        elseif(DEFINED talvinor_layer_headers_${name}_${layer}
               AND NOT header IN_LIST talvinor_layer_headers_${name}_${layer})
          list(JOIN talvinor_layer_headers_${name}_${layer} ", " part)
          list(APPEND problems "${name}/${file}: ${line}: ${name} may use only ${part} of ${layer}")
        endif()
      elseif(line MATCHES "\"")
        list(APPEND problems "${name}/${file}: ${line}: include our headers as \"layer/file.h\"")
      endif()
      if(ownInAngles)
        list(APPEND problems "${name}/${file}: ${line}: include our headers as \"layer/file.h\"")
      endif()
    endforeach()
  endforeach()
  if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "Layer rule broken (see cmake/TalvinorLayers.cmake):\n  ${text}")
  endif()
endfunction()

function(talvinor_layer name)
  cmake_parse_arguments(L "" "" "SOURCES;HEADERS;WINDOWS_SOURCES;USES;LINKS" ${ARGN})
  talvinor_check_layer_rule(${name} ${L_USES})
  talvinor_check_layer_includes(${name} "${CMAKE_CURRENT_SOURCE_DIR}"
    FILES ${L_SOURCES} ${L_HEADERS} ${L_WINDOWS_SOURCES} USES ${L_USES})
  set(sources ${L_SOURCES} ${L_HEADERS})
  if(WIN32)
    list(APPEND sources ${L_WINDOWS_SOURCES})
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${L_USES} PRIVATE ${L_LINKS} talvinor_warnings)
  # Every layer and its Windows-only sources, for the cross-compiler checks in tests/windows.
  list(TRANSFORM L_WINDOWS_SOURCES PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")
  set_property(TARGET ${name} PROPERTY TALVINOR_WINDOWS_SOURCES ${L_WINDOWS_SOURCES})
  set_property(GLOBAL APPEND PROPERTY TALVINOR_LAYERS ${name})
endfunction()
