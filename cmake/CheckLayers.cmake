# Fails when a library includes a header of a library above it.
# Run as: cmake -DROOT=<source dir> -P CheckLayers.cmake   (the "layering" test does this)
#
# Each rule names a folder and the folders its headers may come from besides its own. A folder not
# listed here is not checked; a file belongs to the longest rule folder its path starts with.
set(vx_layer_rules
  "platform/core:"
  "platform/dbus:platform/core"
  "platform/gui:platform/core platform/dbus"
  "platform/x11:platform/core platform/dbus"
  "platform/desktop:platform/core platform/dbus"
  "platform/spelling:platform/core"
  "markdown:"
  "crashreporting/prompt:platform/core platform/gui crashreporting"
  "crashreporting:platform/core"
  "common/foundation:platform"
  "common/findreplace:platform common/foundation"
  "model:platform common"
  "clients:platform common model clients"
  "widgets:platform common model widgets"
  "src/engine:platform common model markdown"
  "src/app:platform common model clients markdown widgets crashreporting src"
  "src/documents:platform common model clients markdown widgets src/engine src/documents"
  "src/markdownpreview:platform common markdown src/markdownpreview"
  "src/editor/formatter:platform common model"
  "src/editor:platform common model clients markdown widgets src/engine src/editor"
  "extras:platform common model clients markdown widgets crashreporting src/editor extras"
)
if(NOT ROOT)
  message(FATAL_ERROR "CheckLayers: ROOT is not set")
endif()

# The folder of ours a path or an include belongs to: the longest rule folder it starts with.
function(vx_layer_of path out)
  set(best "")
  foreach(rule IN LISTS vx_layer_rules)
    string(REGEX REPLACE ":.*" "" folder "${rule}")
    string(LENGTH "${folder}" n)
    string(LENGTH "${best}" bn)
    if(path MATCHES "^${folder}/" AND n GREATER bn)
      set(best "${folder}")
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

set(violations "")
foreach(rule IN LISTS vx_layer_rules)
  string(REGEX REPLACE ":.*" "" folder "${rule}")
  string(REGEX REPLACE "^[^:]*:" "" allowed "${rule}")
  separate_arguments(allowed)
  list(APPEND allowed "${folder}")
  file(GLOB_RECURSE files RELATIVE "${ROOT}" "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp"
                                               "${ROOT}/${folder}/*.c")
  foreach(file IN LISTS files)
    vx_layer_of("${file}" owner)
    if(NOT owner STREQUAL folder)
      continue()   # a sub-folder with a rule of its own
    endif()
    file(STRINGS "${ROOT}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
      vx_layer_of("${header}" target)
      if(target STREQUAL "")
        continue()   # a local or third-party header
      endif()
      set(ok FALSE)
      foreach(a IN LISTS allowed)
        if(target STREQUAL a OR target MATCHES "^${a}/")
          set(ok TRUE)
        endif()
      endforeach()
      if(NOT ok)
        string(APPEND violations "  ${file}: includes \"${header}\" (${folder} may not use ${target})\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(violations)
  message(FATAL_ERROR "A library includes a header of a library above it:\n${violations}")
endif()
message(STATUS "Include layering holds")
