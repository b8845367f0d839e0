# SPDX-License-Identifier: MIT
# kaleidon_add_controller_plugin's check of a plugin's metadata, on a table of metadata files:
# a file the bench would pass over must fail the configure step with a message that says why.
# Run as: cmake -DPLUGIN_MODULE=<KaleidonControllerPlugin.cmake> -DWORK_DIR=<dir> -P <this file>
# (with -DMETADATA=<file> it checks that one file, as the configure step would).
include("${PLUGIN_MODULE}")
if(DEFINED METADATA)
  _kaleidon_check_plugin_metadata("${METADATA}")
  return()
endif()

# Each case: a name, the file's text (or MISSING for no file), and the expected message (or OK).
set(cases one_id two_ids missing not_json no_ids ids_a_text ids_empty id_a_number)
set(one_id_json [=[{ "programIds": [ "Kaleidon.Controller" ] }]=])
set(one_id_expect OK)
set(two_ids_json [=[{ "programIds": [ "Other.Controller", "Kaleidon.Controller" ], "vendor": "x" }]=])
set(two_ids_expect OK)
set(missing_json MISSING)
set(missing_expect "does not exist")
set(not_json_json [=[programIds: Kaleidon.Controller]=])
set(not_json_expect "needs a \"programIds\" list")
set(no_ids_json [=[{ "ids": [ "Kaleidon.Controller" ] }]=])
set(no_ids_expect "needs a \"programIds\" list")
set(ids_a_text_json [=[{ "programIds": "Kaleidon.Controller" }]=])
set(ids_a_text_expect "must be a non-empty list")
set(ids_empty_json [=[{ "programIds": [] }]=])
set(ids_empty_expect "must be a non-empty list")
set(id_a_number_json [=[{ "programIds": [ "Kaleidon.Controller", 7 ] }]=])
set(id_a_number_expect "item 1 is not a text")

file(REMOVE_RECURSE "${WORK_DIR}")
set(failures "")
foreach(case IN LISTS cases)
  set(file "${WORK_DIR}/${case}.json")
  if(NOT ${case}_json STREQUAL "MISSING")
    file(WRITE "${file}" "${${case}_json}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -DPLUGIN_MODULE=${PLUGIN_MODULE} -DMETADATA=${file}
                          -P "${CMAKE_CURRENT_LIST_FILE}"
                  RESULT_VARIABLE result ERROR_VARIABLE output OUTPUT_VARIABLE output)
  string(REGEX REPLACE "[ \n]+" " " output "${output}")  # CMake wraps its messages
  if(${case}_expect STREQUAL "OK")
    if(NOT result EQUAL 0)
      string(APPEND failures "\n  ${case}: refused: ${output}")
    endif()
  elseif(result EQUAL 0)
    string(APPEND failures "\n  ${case}: accepted, expected \"${${case}_expect}\"")
  else()
    string(FIND "${output}" "${${case}_expect}" at)
    if(at EQUAL -1)
      string(APPEND failures "\n  ${case}: refused without \"${${case}_expect}\": ${output}")
    endif()
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "Metadata checks that went wrong:${failures}")
endif()
