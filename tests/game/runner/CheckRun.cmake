# Runs orbanel-script on SCRIPT and checks its exit code and that its output matches each
# of the ';'-separated patterns of EXPECT.
#   -DRUNNER=path -DSCRIPT=file -DDATA=folder -DCODE=n -DEXPECT=patterns
execute_process(COMMAND ${RUNNER} ${SCRIPT} --data ${DATA}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
if(NOT rc EQUAL ${CODE})
  message(FATAL_ERROR "exit ${rc}, not ${CODE}:\n${out}${err}")
endif()
foreach(pattern IN LISTS EXPECT)
  if(NOT "${out}${err}" MATCHES "${pattern}")
    message(FATAL_ERROR "no \"${pattern}\" in:\n${out}${err}")
  endif()
endforeach()
