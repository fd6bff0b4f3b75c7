# Test of the install rules (run by ctest): installs the build into a scratch prefix and checks
# that the program runs from there and that each completion script is what it prints.
#   -DBUILD_DIR=<build tree> -DPREFIX=<scratch prefix> -DBINDIR=<bin> -DDATADIR=<share>
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(tolv "${PREFIX}/${BINDIR}/tolv")
execute_process(COMMAND "${tolv}" --version OUTPUT_VARIABLE banner RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT banner MATCHES "^tolv [0-9]+\\.[0-9]+\\.[0-9]+ \\([0-9a-f]+, built [0-9T:-]+Z\\)\n$")
  message(FATAL_ERROR "installed tolv --version: status ${result}, output '${banner}'")
endif()

foreach(shell_and_file IN ITEMS "bash|bash-completion/completions/tolv" "zsh|zsh/site-functions/_tolv"
                                "fish|fish/vendor_completions.d/tolv.fish")
  string(REPLACE "|" ";" parts "${shell_and_file}")
  list(GET parts 0 shell)
  list(GET parts 1 file)
  set(installed "${PREFIX}/${DATADIR}/${file}")
  if(NOT EXISTS "${installed}")
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
  file(READ "${installed}" got)
  execute_process(COMMAND "${tolv}" completions ${shell} OUTPUT_VARIABLE expected RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR expected STREQUAL "" OR NOT got STREQUAL expected)
    message(FATAL_ERROR "${installed} is not what `tolv completions ${shell}` prints")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
message(STATUS "installed tolv and its completion scripts under ${PREFIX}")
