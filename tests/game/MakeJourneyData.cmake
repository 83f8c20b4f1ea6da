# The journeys' data folder: made by mkdata when it is missing or older than mkdata.
#   -DMKDATA=path -DOUT=folder
set(stamp ${OUT}/.stamp)
if(EXISTS ${stamp} AND NOT ${MKDATA} IS_NEWER_THAN ${stamp})
  return()
endif()
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${MKDATA} ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "mkdata failed (${rc})")
endif()
file(TOUCH ${stamp})
