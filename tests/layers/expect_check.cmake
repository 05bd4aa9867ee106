# Runs the layer check of cmake/TalvinorLayers.cmake on a fixture folder and compares the
# outcome with what is expected.
#   cmake -DMODULE=<TalvinorLayers.cmake> -DFIXTURE=<folder> -DLAYER=<name> -DFILES=a.h,b.cpp
#         -DUSES=x,y [-DEXPECT=<regex>] -P expect_check.cmake
# Without EXPECT the check must pass; with it, it must fail with a message matching EXPECT.
cmake_minimum_required(VERSION 3.20)
if(CHILD)
  include("${MODULE}")
  string(REPLACE "," ";" files "${FILES}")
  string(REPLACE "," ";" uses "${USES}")
  talvinor_check_layer_rule(${LAYER} ${uses})
  talvinor_check_layer_includes(${LAYER} "${FIXTURE}" FILES ${files} USES ${uses})
  return()
endif()

execute_process(
  COMMAND "${CMAKE_COMMAND}" -DCHILD=1 "-DMODULE=${MODULE}" "-DFIXTURE=${FIXTURE}"
          "-DLAYER=${LAYER}" "-DFILES=${FILES}" "-DUSES=${USES}" -P "${CMAKE_CURRENT_LIST_FILE}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(output "${out}${err}")
if(NOT EXPECT)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the check refused a fixture that keeps the rule:\n${output}")
  endif()
  return()
endif()
if(status EQUAL 0)
  message(FATAL_ERROR "the check passed a fixture that breaks the rule")
endif()
if(NOT output MATCHES "${EXPECT}")
  message(FATAL_ERROR "the check failed without naming the fault (${EXPECT}):\n${output}")
endif()
