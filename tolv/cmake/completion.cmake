# Run at build time (cmake -P): writes the completion script that the built tolv prints for
# one shell.  -DTOLV=<tolv binary> -DSHELL_NAME=<bash|zsh|fish|...> -DOUTPUT=<file>
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND "${TOLV}" completions "${SHELL_NAME}"
  OUTPUT_FILE "${OUTPUT}.tmp" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${OUTPUT}.tmp")
  message(FATAL_ERROR "tolv completions ${SHELL_NAME} failed: ${result}")
endif()
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
