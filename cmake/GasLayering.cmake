# The include walls between the program's libraries, checked by the test "layering".
#
# gas_layering_test(): call once at the end of the top CMakeLists.txt, after every target
# exists. For each target of the build it writes what the check needs into
# <build>/layering/<target>.txt at generation time (kind, source folder, sources, own and
# exported include folders, linked targets), so that the check reads the graph the build
# really has, and registers scripts/layering.py over those files as a test. The files hold one
# "key value" a line; generator expressions in the properties are evaluated there, in the
# target's own context.

# gas_collect_targets(DIR OUT): every target defined in DIR and the folders below it.
function(gas_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    gas_collect_targets(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# gas_layering_lines(OUT KEY TARGET PROPERTY...): one "KEY item" line per item of the
# target's properties (items left as the build has them, generator expressions included).
function(gas_layering_lines out key target)
  set(lines "")
  foreach(property ${ARGN})
    get_target_property(items ${target} ${property})
    if(NOT items)
      continue()
    endif()
    foreach(item ${items})
      # A private link of a static library reaches its users' link lines only.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
      # Links made from another folder than the target's carry that folder's marker.
      if(item MATCHES "^::@")
        continue()
      endif()
      string(APPEND lines "${key} ${item}\n")
    endforeach()
  endforeach()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

function(gas_layering_test)
  find_program(GAS_PYTHON3 python3 REQUIRED)
  set(graph ${CMAKE_BINARY_DIR}/layering)
  # Written anew by every generation: a target that is gone leaves no file behind.
  file(REMOVE_RECURSE ${graph})
  gas_collect_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|INTERFACE_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    set(content "target ${target}\ntype ${type}\ndir ${dir}\n")
    gas_layering_lines(sources source ${target} SOURCES)
    gas_layering_lines(includes include ${target} INCLUDE_DIRECTORIES)
    gas_layering_lines(exports export ${target} INTERFACE_INCLUDE_DIRECTORIES)
    gas_layering_lines(links link ${target} LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    string(APPEND content "${sources}${includes}${exports}${links}")
    if(type STREQUAL "INTERFACE_LIBRARY")
      file(GENERATE OUTPUT ${graph}/${target}.txt CONTENT "${content}")
    else()
      file(GENERATE OUTPUT ${graph}/${target}.txt CONTENT "${content}" TARGET ${target})
    endif()
  endforeach()
  add_test(NAME layering
    COMMAND ${GAS_PYTHON3} ${PROJECT_SOURCE_DIR}/scripts/layering.py
      --root ${PROJECT_SOURCE_DIR} --build ${CMAKE_BINARY_DIR} --graph ${graph}
      --platform ${PROJECT_SOURCE_DIR}/app/platform)
endfunction()
