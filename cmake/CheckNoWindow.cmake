# Runs PROGRAM where no display answers (no DISPLAY, no WAYLAND_DISPLAY, no video driver
# asked for): it must say so in one line on standard error, with its remedy, and exit 1.
#   -DPROGRAM=path
execute_process(
  COMMAND env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ${PROGRAM}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
if(NOT rc EQUAL 1)
  message(FATAL_ERROR "exit ${rc}, not 1; stderr: ${err}")
endif()
string(STRIP "${err}" err)
if(NOT err MATCHES "^[^\n]*no window can be opened[^\n]*xvfb-run[^\n]*$")
  message(FATAL_ERROR "not one line with the remedy: ${err}")
endif()
if(NOT out STREQUAL "")
  message(FATAL_ERROR "unexpected output: ${out}")
endif()
