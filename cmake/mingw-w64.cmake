# Cross-compiling for 64-bit Windows with mingw-w64 (cmake --toolchain cmake/mingw-w64.cmake).
# The -posix compilers are the ones with std::thread and std::mutex. Everything is linked
# statically, so tolv.exe needs no DLL beside it but those Windows itself ships.
# Libraries come from the mingw sysroot and from the cache that scripts/build-windows-deps
# fills (TOLV_WINDOWS_DEPS); programs the build runs are the host's, and test programs run
# under Wine through scripts/wine-run.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(tolv_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${tolv_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${tolv_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${tolv_mingw}-windres)
set(CMAKE_AR ${tolv_mingw}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${tolv_mingw}-gcc-ranlib-posix CACHE FILEPATH "")

get_filename_component(tolv_source_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
if(NOT DEFINED TOLV_WINDOWS_DEPS)
  if(DEFINED ENV{TOLV_WINDOWS_DEPS})
    set(TOLV_WINDOWS_DEPS "$ENV{TOLV_WINDOWS_DEPS}")
  else()
    set(TOLV_WINDOWS_DEPS "${tolv_source_root}/build/windows-deps/prefix")
  endif()
endif()
# try_compile projects read this file again; they must see the same prefix.
set(ENV{TOLV_WINDOWS_DEPS} "${TOLV_WINDOWS_DEPS}")

set(CMAKE_FIND_ROOT_PATH /usr/${tolv_mingw} "${TOLV_WINDOWS_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static C and C++ runtimes and winpthreads: no libstdc++-6.dll or libwinpthread-1.dll to ship.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# The libraries of the cache are static; their headers must not ask for DLL imports.
add_compile_definitions(CURL_STATICLIB YAML_DECLARE_STATIC)

set(CMAKE_CROSSCOMPILING_EMULATOR "${tolv_source_root}/scripts/wine-run;--test")
