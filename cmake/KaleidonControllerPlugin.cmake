# SPDX-License-Identifier: MIT
# kaleidon_add_controller_plugin(<target> SOURCES <file>... METADATA <file.json>)
#
# Builds a controller plugin the bench can load: a Qt plugin module linked with the SDK. The
# metadata file is the one the plugin's Q_PLUGIN_METADATA names; it is checked here, because a
# plugin whose metadata names no program identifier is silently passed over by the bench.
#
# The plugin is written to <current binary dir>/kaleidon-controllers/, the folder name the bench
# looks for below each Qt plugin path: QT_PLUGIN_PATH=<current binary dir> runs it from the build.
# Install it into KALEIDON_CONTROLLER_PLUGIN_DIR for every user of the machine.
include_guard(GLOBAL)

# Relative to the install prefix; equal to Qt's own plugin folder when the prefix is Qt's.
set(KALEIDON_CONTROLLER_PLUGIN_DIR "${QT6_INSTALL_PLUGINS}/kaleidon-controllers")

function(kaleidon_add_controller_plugin target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "METADATA" "SOURCES")
  if(ARG_UNPARSED_ARGUMENTS OR NOT ARG_SOURCES OR NOT ARG_METADATA)
    message(FATAL_ERROR "kaleidon_add_controller_plugin(${target} SOURCES <file>... METADATA <file.json>): "
                        "got '${ARGN}'")
  endif()
  _kaleidon_check_plugin_metadata("${ARG_METADATA}")

  add_library(${target} MODULE ${ARG_SOURCES} ${ARG_METADATA})
  target_link_libraries(${target} PRIVATE Kaleidon::Controller)
  set_target_properties(${target} PROPERTIES
                        AUTOMOC ON
                        LIBRARY_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/kaleidon-controllers")
  kaleidon_export_plugin_entry_points_only(${target})
endfunction()

# kaleidon_export_plugin_entry_points_only(<target>...)
#
# Compiles the targets with hidden visibility, so that a plugin exports only the two entry points
# Qt's moc marks for export (qt_plugin_instance, qt_plugin_query_metadata_v2): nothing else of the
# plugin can clash with a symbol of the bench or of another plugin, and the loader binds less.
# Give it the static libraries a plugin is made of as well: visibility is decided when compiling.
function(kaleidon_export_plugin_entry_points_only)
  set_target_properties(${ARGN} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# Fails the configure step unless the file is JSON with a non-empty "programIds" list of texts.
function(_kaleidon_check_plugin_metadata file)
  get_filename_component(path "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "Controller plugin metadata ${path} does not exist.")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}")
  file(READ "${path}" json)
  string(JSON ids ERROR_VARIABLE error GET "${json}" programIds)
  if(error)
    message(FATAL_ERROR "Controller plugin metadata ${path} needs a \"programIds\" list: ${error}")
  endif()
  string(JSON type TYPE "${json}" programIds)
  if(type STREQUAL "ARRAY")
    string(JSON count LENGTH "${json}" programIds)
  endif()
  if(NOT type STREQUAL "ARRAY" OR count EQUAL 0)
    message(FATAL_ERROR "Controller plugin metadata ${path}: \"programIds\" must be a non-empty list, "
                        "such as [ \"Kaleidon.Controller\" ].")
  endif()
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    string(JSON type TYPE "${json}" programIds ${index})
    if(NOT type STREQUAL "STRING")
      message(FATAL_ERROR "Controller plugin metadata ${path}: \"programIds\" item ${index} is not a text.")
    endif()
  endforeach()
endfunction()
