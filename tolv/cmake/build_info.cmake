# Run at build time (cmake -P) to fill in the version banner of tolv.
#
#   -DMODE=revision -DSOURCE_DIR=<tree> -DOUTPUT=<revision file>
#       writes the 12-digit git revision of the tree ("000000000000" outside a git checkout),
#       touching the file only when the revision changed;
#   -DMODE=source -DREVISION_FILE=<revision file> -DTEMPLATE=<build_info.cpp.in> -DVERSION=<x.y.z>
#   -DOUTPUT=<build_info.cpp>
#       writes the build-info source with that revision and the UTC time of this build
#       (SOURCE_DATE_EPOCH wins over the clock, for reproducible builds).
cmake_minimum_required(VERSION 3.25)

if(MODE STREQUAL "revision")
  execute_process(COMMAND git -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
    OUTPUT_VARIABLE revision OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE git_result)
  if(NOT git_result EQUAL 0 OR NOT revision MATCHES "^[0-9a-f]+$")
    set(revision "000000000000")
  endif()
  string(SUBSTRING "${revision}000000000000" 0 12 revision)
  set(old "")
  if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
  endif()
  if(NOT old STREQUAL revision)
    file(WRITE "${OUTPUT}" "${revision}")
  endif()
elseif(MODE STREQUAL "source")
  file(READ "${REVISION_FILE}" TOLV_GIT_REVISION)
  string(TIMESTAMP TOLV_BUILD_TIME "%Y-%m-%dT%H:%M:%SZ" UTC)
  set(PROJECT_VERSION "${VERSION}")
  configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
else()
  message(FATAL_ERROR "build_info.cmake: MODE must be revision or source")
endif()
