# The layer check itself: a small ui tree is made with one include planted at a time, and the check
# must fail on every include of a higher layer, whatever its spelling, and pass the others.
#   cmake -DCHECK=<source>/tools/check-ui-layers.cmake -DWORK=<scratch folder> -P this file
cmake_minimum_required(VERSION 3.25)

if(NOT CHECK OR NOT WORK)
  message(FATAL_ERROR "ui_layers_check_test: CHECK and WORK must be given")
endif()

# A tree with every layer, one header in each, and the folders beside ui/app.
function(make_tree root)
  file(REMOVE_RECURSE "${root}")
  foreach(layer shared tasks explorer pages window)
    file(WRITE "${root}/ui/app/${layer}/${layer}_part.h" "#pragma once\n")
  endforeach()
  file(WRITE "${root}/ui/app/window/app_window.h" "#pragma once\n")
  file(WRITE "${root}/ui/app/pages/viewer/viewer_page.cpp" "#include \"ui/app/shared/shared_part.h\"\n")
  file(WRITE "${root}/ui/foundation/widgets.h" "#pragma once\n#include <string>\n")
  file(WRITE "${root}/ui/preview/preview.h" "#pragma once\n#include \"../app/shared/shared_part.h\"\n")
endfunction()

# plant(<what> <file below ui> <include line> <PASS|FAIL>)
set(failures "")
function(plant what file line expected)
  set(root "${WORK}/tree")
  make_tree("${root}")
  file(APPEND "${root}/ui/${file}" "${line}\n")
  execute_process(COMMAND "${CMAKE_COMMAND}" -DUI_DIR=${root}/ui -P "${CHECK}" RESULT_VARIABLE result
                  OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(expected STREQUAL "FAIL")
    string(STRIP "${line}" stripped)
    string(FIND "${out}" "ui/${file}: ${stripped}" named)
    if(result EQUAL 0 OR named EQUAL -1)
      list(APPEND failures "${what}: the check did not fail naming ui/${file}: ${line}\n${out}")
    endif()
  elseif(NOT result EQUAL 0)
    list(APPEND failures "${what}: the check failed on an include it allows\n${out}")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

plant("nothing planted" "app/tasks/tasks_part.h" "" PASS)
plant("the usual spelling" "app/tasks/t.cpp" "#include \"ui/app/window/app_window.h\"" FAIL)
plant("a path relative to the file" "app/tasks/t.cpp" "#include \"../window/app_window.h\"" FAIL)
plant("angle brackets" "app/tasks/t.cpp" "#include <ui/app/window/app_window.h>" FAIL)
plant("angle brackets with spaces" "app/explorer/e.cpp" "  #  include  <ui/app/pages/pages_part.h>" FAIL)
plant("a detour through the own folder" "app/tasks/t.cpp" "#include \"ui/app/tasks/../window/app_window.h\"" FAIL)
plant("two folders up from a subfolder" "app/pages/viewer/viewer_page.cpp" "#include \"../../window/app_window.h\""
      FAIL)
plant("from the foundation" "foundation/widgets.h" "#include \"../app/shared/shared_part.h\"" FAIL)
plant("from the preview workers, above the bottom layer" "preview/preview.h" "#include <ui/app/tasks/tasks_part.h>"
      FAIL)
plant("a lower layer, relative" "app/window/w.cpp" "#include \"../tasks/tasks_part.h\"" PASS)
plant("the own layer, relative" "app/pages/viewer/viewer_page.cpp" "#include \"../pages_part.h\"" PASS)
plant("a lower layer in angle brackets" "app/explorer/e.cpp" "#include <ui/app/shared/shared_part.h>" PASS)
plant("a library header" "app/shared/s.cpp" "#include <vector>" PASS)

file(REMOVE_RECURSE "${WORK}/tree")
if(failures)
  list(JOIN failures "\n" shown)
  message(FATAL_ERROR "${shown}")
endif()
message(STATUS "the layer check fails on every spelling of an include that goes upward")
