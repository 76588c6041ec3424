# Fails when PROGRAM needs a Qt library other than Qt Core or a shared library of ours (readelf
# lists what it needs), or when it cannot run a query of stored fields or a folder's delete by
# itself: a copy of it with no qendb-full beside it queries a database FULL made and deletes a
# folder of it.
execute_process(COMMAND readelf -d ${PROGRAM} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "readelf could not read ${PROGRAM}")
endif()
string(REGEX MATCHALL "Shared library: \\[[^]]*\\]" needed "${dynamic}")
message(STATUS "${PROGRAM} needs: ${needed}")
if(NOT needed MATCHES "libQt6Core")
  message(FATAL_ERROR "${PROGRAM} does not list Qt Core: the check reads nothing")
endif()
foreach(library Qt6Gui Qt6Widgets Qt6PrintSupport Qt6Network Qt6Multimedia plotcore vaultrin)
  if(needed MATCHES "lib${library}")
    message(FATAL_ERROR "${PROGRAM} needs lib${library}")
  endif()
endforeach()

set(work ${WORK_DIR}/qendb_core_only)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
file(COPY ${PROGRAM} DESTINATION ${work})
get_filename_component(name ${PROGRAM} NAME)
execute_process(COMMAND ${FULL} --program-folder ${SOURCE_DIR} create ${work}/made.qen RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${FULL} could not create a database")
endif()
# The new database's form 1, field 1 contains "x" (the operand is "0" and the text, base64).
string(ASCII 5 s)
set(rules "-10${s}1${s}1${s}False${s}${s}0${s}${s}2${s}0${s}0${s}${s}${s}${s}1${s}4${s}${s}MHg=${s}")
execute_process(COMMAND ${work}/${name} --program-folder ${SOURCE_DIR} query ${work}/made.qen "${rules}"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE failed)
if(failed OR NOT out STREQUAL "found 0 by the store\n" AND NOT out STREQUAL "found 0 one by one\n")
  message(FATAL_ERROR "${name} did not run the query by itself (${failed}): ${out}${err}")
endif()
# A folder's delete runs by itself too: one process, one start-up.
execute_process(COMMAND ${FULL} --program-folder ${SOURCE_DIR} new-folder ${work}/made.qen 1 Gone
                OUTPUT_VARIABLE folder RESULT_VARIABLE failed)
string(STRIP "${folder}" folder)
if(failed OR NOT folder MATCHES "^[0-9]+$")
  message(FATAL_ERROR "${FULL} could not make a folder (${failed}): ${folder}")
endif()
execute_process(COMMAND ${work}/${name} --program-folder ${SOURCE_DIR} delete-folder ${work}/made.qen ${folder}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${name} did not delete the folder by itself (${failed}): ${out}${err}")
endif()
execute_process(COMMAND ${FULL} --program-folder ${SOURCE_DIR} dump ${work}/made.qen folders
                OUTPUT_VARIABLE out RESULT_VARIABLE failed)
if(failed OR out MATCHES "Gone")
  message(FATAL_ERROR "the folder deleted is still there (${failed}): ${out}")
endif()
file(REMOVE_RECURSE ${work})
