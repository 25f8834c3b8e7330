# The folders of ui/app are layers: a file includes from its own folder and the folders below it,
# never from one above, so each layer can be read and tested with only what lies under it.
#   cmake -DUI_DIR=<source>/ui -P tools/check-ui-layers.cmake
# Fails naming every include of a higher layer, however it is spelled, and every folder of ui/app
# the order leaves out.

cmake_minimum_required(VERSION 3.25)

# Bottom to top; the README's Layout table says what each holds.
set(layers shared tasks explorer pages window)
# The folders beside ui/app and the layers of it they may use: the foundation none, the preview
# workers (owned by the window, shown by the pages) only the bottom one.
set(beside_foundation "")
set(beside_preview shared)

if(NOT UI_DIR OR NOT IS_DIRECTORY "${UI_DIR}/app")
  message(FATAL_ERROR "check-ui-layers: UI_DIR must name the ui folder of the source tree")
endif()

set(faults "")

# Every folder of ui/app has its place in the order.
file(GLOB entries RELATIVE "${UI_DIR}/app" "${UI_DIR}/app/*")
foreach(entry ${entries})
  if(IS_DIRECTORY "${UI_DIR}/app/${entry}" AND NOT entry IN_LIST layers)
    list(APPEND faults "ui/app/${entry}/ is no layer: give it its place in tools/check-ui-layers.cmake")
  endif()
endforeach()

# Where an include lands, as the compiler finds it: a name in quotes beside the including file
# first, then (and a name in angle brackets only) below the source root, the one include folder.
# Sets `layer` to the folder of ui/app the file lies in, empty when it lies outside ui/app.
function(included_layer source spelling name)
  get_filename_component(here "${source}" DIRECTORY)
  get_filename_component(root "${UI_DIR}/.." ABSOLUTE)
  set(found "")
  if(spelling STREQUAL "\"")
    get_filename_component(beside "${name}" ABSOLUTE BASE_DIR "${here}")
    if(EXISTS "${beside}")
      set(found "${beside}")
    endif()
  endif()
  if(NOT found)
    get_filename_component(found "${name}" ABSOLUTE BASE_DIR "${root}")
  endif()
  get_filename_component(app "${UI_DIR}/app" ABSOLUTE)
  set(layer "")
  string(LENGTH "${app}/" prefix_length)
  string(SUBSTRING "${found}" 0 ${prefix_length} prefix)
  if(prefix STREQUAL "${app}/")
    string(SUBSTRING "${found}" ${prefix_length} -1 below_app)
    string(REGEX REPLACE "/.*$" "" layer "${below_app}")
  endif()
  set(layer "${layer}" PARENT_SCOPE)
endfunction()

# check(<folder under ui> <layers it may include>): every include of every source, whatever its
# spelling ("ui/app/...", a path relative to the file, angle brackets), by where it lands.
function(check folder)
  set(allowed ${ARGN})
  list(JOIN allowed ", " allowed_text)
  file(GLOB_RECURSE sources "${UI_DIR}/${folder}/*.h" "${UI_DIR}/${folder}/*.cpp")
  foreach(source ${sources})
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line ${includes})
      string(REGEX MATCH "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]*)" matched "${line}")
      included_layer("${source}" "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}")
      if(layer AND NOT layer IN_LIST allowed)
        file(RELATIVE_PATH shown "${UI_DIR}/.." "${source}")
        string(STRIP "${line}" line)
        list(APPEND faults "${shown}: ${line} reaches ui/app/${layer}/ (ui/${folder}/ may include of ui/app only: ${allowed_text})")
      endif()
    endforeach()
  endforeach()
  set(faults "${faults}" PARENT_SCOPE)
endfunction()

set(below "")
foreach(layer ${layers})
  list(APPEND below ${layer})
  check(app/${layer} ${below})
endforeach()
check(foundation ${beside_foundation})
check(preview ${beside_preview})

if(faults)
  list(JOIN faults "\n  " shown)
  message(FATAL_ERROR "ui/app layers: an include reaches a higher layer:\n  ${shown}")
endif()
list(JOIN layers " < " order)
message(STATUS "ui/app layers hold: ${order}")
