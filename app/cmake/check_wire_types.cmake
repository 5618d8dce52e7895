# cmake -DTOOL=wire_types -DOUT=file -DCHECKED=ui/src/lib/wire.ts -P check_wire_types.cmake
# Writes the declarations the field tables give into OUT and fails when the checked-in file
# differs from them.
execute_process(COMMAND ${TOOL} ${OUT} RESULT_VARIABLE written)
if(NOT written EQUAL 0)
  message(FATAL_ERROR "wire_types could not write ${OUT}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${CHECKED} RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "${CHECKED} is stale: the field tables give ${OUT}; regenerate it with `ninja wire_ts`")
endif()
